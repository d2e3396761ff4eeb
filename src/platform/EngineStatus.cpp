#include "platform/EngineStatus.h"

#include "core/Engine.h"
#include "core/Player.h"
#include "core/uPlanData.h"
#include "core/uVirtualTreeHelper.h"

#include <QTimer>

EngineStatus::EngineStatus(Engine& engine, bool hasWindow, QObject* parent)
    : QObject(parent), m_engine(engine), m_hasWindow(hasWindow) {
    setObjectName(QStringLiteral("Engine"));
    TVirtualTreeAdapter& playing = engine.lists().playing;
    // Any change of the queue or the player's display is reflected once the event loop turns,
    // so a burst of row changes costs one refresh.
    auto* pending = new QTimer(this);
    pending->setSingleShot(true);
    pending->setInterval(0);
    connect(pending, &QTimer::timeout, this, &EngineStatus::refresh);
    auto later = [pending] { pending->start(); };
    connect(&playing, &QAbstractItemModel::rowsInserted, this, later);
    connect(&playing, &QAbstractItemModel::rowsRemoved, this, later);
    connect(&playing, &QAbstractItemModel::dataChanged, this, later);
    connect(&playing, &QAbstractItemModel::modelReset, this, later);
    connect(&engine.player(), &Player::stateChanged, this, later);
    refresh();
}

void EngineStatus::refresh() {
    const TVirtualTreeAdapter& playing = m_engine.lists().playing;
    const Player& player = m_engine.player();
    QString nowPlaying;
    QStringList queue;
    for (int row = 0; row < playing.RowCount(); ++row) {
        const PlanRow plan = ReadPlanRow(playing, row);
        const QString line = QStringLiteral("%1-%2\t%3\t%4\t%5\t%6")
                                 .arg(plan.beginTime, plan.endTime, plan.planType, plan.status,
                                      plan.planName, plan.musicUrl);
        if (row == 0 && player.planActive())
            nowPlaying = QStringLiteral("%1\t剩余 %2\t%3")
                             .arg(line, player.remainingTimeText(),
                                  player.pauseEnabled() ? QStringLiteral("播放中")
                                                        : QStringLiteral("已暂停"));
        else
            queue << line;
    }
    if (nowPlaying != m_nowPlaying) {
        m_nowPlaying = nowPlaying;
        emit nowPlayingChanged(m_nowPlaying);
    }
    if (queue != m_queue) {
        m_queue = queue;
        emit queueChanged(m_queue);
    }
}

void EngineStatus::activate() {
    emit activationRequested();
}

void EngineStatus::btnPlayClick(int tag) {
    m_engine.btnPlayClick(tag);
}

void EngineStatus::mniStopThisPlanClick(int row) {
    m_engine.mniStopThisPlanClick(row);
}
