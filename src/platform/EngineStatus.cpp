#include "platform/EngineStatus.h"

#include "core/Engine.h"
#include "core/messages/MessageCenter.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/model/uVirtualTreeHelper.h"
#include "core/playback/Player.h"
#include "core/schedule/NextPlan.h"
#include "platform/MusicLength.h"

#include <QTimer>

namespace {

// A stored value on one line of the status output: its tabs and line breaks become blanks.
QString flat(QString text) {
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return text;
}

} // namespace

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
    TVirtualTreeAdapter& log = engine.lists().log;
    auto logChanged = [this] { emit logRevisionChanged(++m_logRevision); };
    connect(&log, &QAbstractItemModel::modelReset, this, logChanged);
    connect(&log, &QAbstractItemModel::rowsInserted, this, logChanged);
    connect(&log, &QAbstractItemModel::rowsRemoved, this, logChanged);
    // Any reload of a plan list or the holidays, once the burst is over: the engine's own
    // status writes reload the one-time list too.
    m_plansChanged = new QTimer(this);
    m_plansChanged->setSingleShot(true);
    m_plansChanged->setInterval(0);
    connect(m_plansChanged, &QTimer::timeout, this, &EngineStatus::bumpPlanRevision);
    PlanLists& lists = engine.lists();
    for (TVirtualTreeAdapter* list :
         {&lists.once, &lists.day, &lists.week, &lists.month, &lists.holiday})
        connect(list, &TVirtualTreeAdapter::updateFinished, m_plansChanged,
                qOverload<>(&QTimer::start));
    refresh();

    // The next plan from the same prediction as the window's, brought up to the clock each
    // second (its lists' changes are followed by the prediction itself).
    connect(&engine.messageCenter(), &MessageCenter::changed, this, later);

    m_next = new NextPlan(engine.lists(), engine.clock(), MusicLengthMs, this);
    connect(m_next, &NextPlan::changed, this, &EngineStatus::refreshNextPlan);
    auto* tick = new QTimer(this);
    tick->setInterval(1000);
    connect(tick, &QTimer::timeout, m_next, &NextPlan::Update);
    tick->start();
    m_next->Update();
    refreshNextPlan();
}

void EngineStatus::refreshNextPlan() {
    QString text = QStringLiteral("今天没有待播放的计划");
    if (m_next->hasNext()) {
        const PreviewRow& row = m_next->next();
        text = QStringLiteral("%1\t%2\t%3\t还有 %4")
                   .arg(SecondText(row.predictedStart), row.plan.planType, flat(row.plan.planName),
                        Player::MillisecondToHHMMSS(m_next->secondsToGo() * 1000LL));
    }
    if (m_next->holiday())
        text = QStringLiteral("今天是节假日“%1”：每天/每周/每月计划今日不播放; ")
                   .arg(m_next->holidayName()) +
               text;
    if (text != m_nextPlan) {
        m_nextPlan = text;
        emit nextPlanChanged(m_nextPlan);
    }
}

void EngineStatus::refresh() {
    const TVirtualTreeAdapter& playing = m_engine.lists().playing;
    const Player& player = m_engine.player();
    QString nowPlaying;
    QStringList queue;
    for (int row = 0; row < playing.RowCount(); ++row) {
        const PlanRow plan = ReadPlanRow(playing, row);
        // A head held by 暂停 or 停止 says so, as the window's queue does.
        const bool held = row == 0 && player.planHeld();
        const QString line = QStringLiteral("%1-%2\t%3\t%4\t%5\t%6")
                                 .arg(plan.beginTime, plan.endTime, plan.planType,
                                      held ? player.heldStatusText() : plan.status,
                                      flat(plan.planName), flat(plan.musicUrl));
        if (held)
            nowPlaying = QStringLiteral("%1\t剩余 %2\t%3")
                             .arg(line, player.remainingTimeText(), player.holdNoteText());
        else if (row == 0 && player.planActive())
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

    QStringList messages;
    for (const MessageCenter::Message& m : m_engine.messageCenter().messages())
        messages << QStringLiteral("%1\t%2\t%3次\t%4")
                        .arg(m.first.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                             m.last.toString(QStringLiteral("HH:mm:ss")))
                        .arg(m.count)
                        .arg(flat(m.text));
    if (messages != m_messages) {
        m_messages = messages;
        emit messagesChanged(m_messages);
    }
    QVariantList entries;
    for (const MessageCenter::Message& m : m_engine.messageCenter().messages())
        entries << QVariantMap{{QStringLiteral("id"), qulonglong(m.id)},
                               {QStringLiteral("text"), m.text},
                               {QStringLiteral("first"), m.first},
                               {QStringLiteral("last"), m.last},
                               {QStringLiteral("count"), m.count}};
    if (entries != m_messageEntries) {
        m_messageEntries = entries;
        emit messageEntriesChanged(m_messageEntries);
    }

    QVariantList cells;
    for (int row = 0; row < playing.RowCount(); ++row) {
        QStringList rowCells;
        for (int cell = 0; cell <= kPlanCellEntryId; ++cell)
            rowCells << playing.GetCell(cell, row);
        cells << rowCells;
    }
    if (cells != m_queueCells) {
        m_queueCells = cells;
        emit queueCellsChanged(m_queueCells);
    }
    const QVariantList panel{
        player.remainingPlanText(), player.allTimeText(),  player.remainingTimeText(),
        player.playEnabled(),       player.pauseEnabled(), player.stopEnabled(),
        player.heldStatusText(),    player.holdNoteText(), player.holdUntil()};
    if (panel != m_playerPanel) {
        m_playerPanel = panel;
        emit playerPanelChanged(m_playerPanel);
    }
    // The next plan waits for a held head's end time, as the window's next-plan line does.
    if (m_next)
        m_next->setHoldUntil(player.holdUntil());
    const VolumePositions positions = m_engine.GetVolume();
    const QVariantList volume{positions.left, positions.right};
    if (volume != m_volume) {
        m_volume = volume;
        emit volumeChanged(m_volume);
    }
}

void EngineStatus::auditionPlan(const QString& planType, const QString& id) {
    const TVirtualTreeAdapter* list = m_engine.lists().ForType(planType);
    if (!list)
        return;
    for (int row = 0; row < list->RowCount(); ++row)
        if (list->GetCell(kPlanCellId, row) == id) {
            m_engine.AuditionPlan(*list, row);
            return;
        }
}

void EngineStatus::trckbrLeftChange(int position) {
    m_engine.trckbrLeftChange(position);
    refresh();
}

void EngineStatus::trckbrRightChange(int position) {
    m_engine.trckbrRightChange(position);
    refresh();
}

void EngineStatus::bumpPlanRevision() {
    m_plansChanged->stop();
    emit planRevisionChanged(++m_planRevision);
}

int EngineStatus::reloadPlans() {
    const QStringList errors = m_engine.ReloadPlans();
    for (const QString& error : errors)
        ReportProblem(error);
    // The next plan and the revision are told before the answer, so that the window and the
    // status command see the change once it is confirmed.
    m_next->Update();
    bumpPlanRevision();
    return errors.isEmpty() ? m_planRevision : -1;
}

bool EngineStatus::reloadSettings() {
    m_engine.GetSetting();
    return true;
}

void EngineStatus::dismissMessage(qulonglong id) {
    m_engine.messageCenter().dismiss(id);
}

void EngineStatus::activate() {
    emit activationRequested();
}

void EngineStatus::btnPlayClick(int tag) {
    m_engine.btnPlayClick(tag);
}

bool EngineStatus::stopQueueEntry(qulonglong entryId) {
    return m_engine.StopQueueEntry(entryId);
}
