#pragma once

#include "platform/EngineInterface.h"

#include <QString>
#include <QStringList>

// The lines of "--status", made from the engine's typed values: what plays now (empty: nothing),
// the waiting queue, the next plan and the open messages. Stored values stay on one line each.
struct StatusLines {
    QString nowPlaying;
    QStringList queue;
    QString nextPlan;
    QStringList messages;
};

StatusLines MakeStatusText(const QList<QueueItem>& queue, const PlayerPanel& panel,
                           const UpcomingPlan& next, const QList<EngineMessage>& messages);
