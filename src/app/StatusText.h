#pragma once

#include "platform/EngineInterface.h"

#include <QString>
#include <QStringList>

// The lines of "--status", made from the engine's typed values: what plays now (empty: nothing),
// the waiting queue, the next plan and the open messages. Stored values stay on one line each.
struct StatusText {
    QString nowPlaying;
    QStringList queue;
    QString nextPlan;
    QStringList messages;
};

StatusText MakeStatusText(const QList<QueueEntry>& queue, const PlayerPanel& panel,
                          const UpcomingPlan& next, const QList<EngineMessage>& messages);
