/*
 * Keeps the engine's shared source object in step with the engine and carries the commands of
 * attached programs back to it. The constructor connects the queue, player and message models to a
 * zero-interval single-shot timer, so a burst of changes ends in one refresh(). Plan-list reloads
 * are batched the same way into one plan revision. Log changes raise the log revision at once.
 * Next-plan values come from a NextPlan: either the window's, or one made here and ticked each
 * second. Schedule writes and campus reads run on other threads and are filed by ticket; the
 * repeating m_writesDone timer polls their done flags and emits every answer on this thread.
 */
#include "platform/EngineStatus.h"

#include "core/Engine.h"
#include "core/messages/MessageCenter.h"
#include "core/model/CentralSchedule.h"
#include "core/model/ScheduleChangeData.h"
#include "core/model/uPlanLists.h"
#include "core/model/uVirtualTreeHelper.h"
#include "core/playback/Player.h"
#include "core/schedule/NextPlan.h"
#include "platform/MusicLength.h"

#include <QTimer>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Maps the writer's outcome to the interface's; Uncertain, and any value outside the listed cases,
// reaches the return after the switch.
CentralOutcomeEnum::CentralOutcome outcomeOf(CentralWrite::Outcome outcome) {
    switch (outcome) {
    case CentralWrite::Outcome::Saved:
        return CentralOutcomeEnum::Saved;
    case CentralWrite::Outcome::Unreachable:
        return CentralOutcomeEnum::Unreachable;
    case CentralWrite::Outcome::Refused:
        return CentralOutcomeEnum::Refused;
    case CentralWrite::Outcome::Uncertain:
        break;
    }
    return CentralOutcomeEnum::Uncertain;
}

} // namespace

EngineStatus::EngineStatus(Engine& engine, bool hasWindow, NextPlan* next, QObject* parent)
    : EngineSimpleSource(parent), m_engine(engine) {
    // EngineServer::listen shares the object under its objectName, so attached programs find it by
    // this name.
    setObjectName(QStringLiteral("Engine"));
    setHasWindow(hasWindow);
    TVirtualTreeAdapter& playing = engine.lists().playing;
    // Any change of the queue or the player's display is reflected once the event loop turns,
    // so a burst of row changes costs one refresh.
    auto* pending = new QTimer(this);
    pending->setSingleShot(true);
    pending->setInterval(0);
    connect(pending, &QTimer::timeout, this, &EngineStatus::refresh);
    // Calling start() on a running single-shot timer restarts it, so five rowsInserted signals in
    // one handler still end in one refresh on the next loop turn.
    auto later = [pending] { pending->start(); };
    connect(&playing, &QAbstractItemModel::rowsInserted, this, later);
    connect(&playing, &QAbstractItemModel::rowsRemoved, this, later);
    connect(&playing, &QAbstractItemModel::dataChanged, this, later);
    connect(&playing, &QAbstractItemModel::modelReset, this, later);
    connect(&engine.player(), &Player::stateChanged, this, later);
    TVirtualTreeAdapter& log = engine.lists().log;
    // Log changes are not batched: each signal raises the revision by one, so three signals take
    // it from 7 to 10.
    auto logChanged = [this] { setLogRevision(logRevision() + 1); };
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
    TVirtualTreeAdapter* const watched[] = {&lists.once,  &lists.day,     &lists.week,
                                            &lists.month, &lists.holiday, &lists.rules};
    // The overload without arguments is picked, as updateFinished passes none; several lists
    // finishing in one loop turn give one bumpPlanRevision.
    for (TVirtualTreeAdapter* list : watched)
        connect(list, &TVirtualTreeAdapter::updateFinished, m_plansChanged,
                qOverload<>(&QTimer::start));
    // This runs before m_next is set, which is why refresh() checks m_next before passing the hold
    // time on.
    refresh();
    m_writesDone = new QTimer(this);
    // A repeating timer: writeSchedule and readCampus start it, and answerFinishedWrites stops it
    // once no write or read is pending.
    m_writesDone->setInterval(10);
    connect(m_writesDone, &QTimer::timeout, this, &EngineStatus::answerFinishedWrites);

    // The next plan from the same prediction as the window's, brought up to the clock each
    // second (its lists' changes are followed by the prediction itself).
    connect(&engine.messageCenter(), &MessageCenter::changed, this, later);

    // One prediction in a process: the day's rows of every plan are held once.
    m_next = next;
    // Only a self-made prediction gets the one-second tick; a prediction passed in is kept up to
    // the clock by the window.
    if (!m_next) {
        m_next =
            new NextPlan(engine.lists(), engine.clock(), MusicLengthCache(MusicLengthMs), this);
        auto* tick = new QTimer(this);
        tick->setInterval(1000);
        connect(tick, &QTimer::timeout, m_next, &NextPlan::Update);
        tick->start();
    }
    connect(m_next, &NextPlan::changed, this, &EngineStatus::refreshNextPlan);
    // refreshNextPlan() is also called directly, so the shared value is filled even when Update()
    // emits no changed signal.
    m_next->Update();
    refreshNextPlan();
}

void EngineStatus::refreshNextPlan() {
    // Built fresh on each call, so a plan that is no longer due leaves its fields at their
    // defaults rather than stale.
    UpcomingPlan next;
    if (m_next->hasNext()) {
        const PreviewRow& row = m_next->next();
        next.setDue(true);
        next.setKind(KindOf(row.plan.kind));
        next.setName(row.plan.name);
        // predictedStart counts seconds from midnight: 3660 gives 01:01:00. addSecs wraps past 24
        // hours.
        next.setStart(QTime(0, 0).addSecs(row.predictedStart));
        next.setSecondsToGo(m_next->secondsToGo());
    }
    next.setHoliday(m_next->holiday());
    next.setHolidayName(m_next->holidayName());
    const DayKind& day = m_next->dayKind();
    next.setMakeUp(day.makeUp.has_value());
    if (day.makeUp) {
        next.setMakeUpRule(day.makeUp->name);
        next.setMakeUpWeekday(day.makeUp->weekday);
    }
    next.setSpecial(day.special.has_value());
    if (day.special) {
        next.setSpecialRule(day.special->name);
        next.setSpecialSchedule(day.special->schedule);
    }
    setNextPlan(next);
}

void EngineStatus::refresh() {
    const QueueTable& playing = m_engine.lists().playing;
    const Player& player = m_engine.player();
    QList<QueueItem> queue;
    queue.reserve(playing.RowCount());
    // The whole queue is rebuilt and sent on every refresh, each row with its number.
    for (int row = 0; row < playing.RowCount(); ++row)
        queue << QueueItemOf(playing.At(row), playing.Number(row));
    setQueue(queue);

    QList<EngineMessage> messages;
    for (const MessageCenter::Message& m : m_engine.messageCenter().messages())
        messages << EngineMessage(m.id, m.first, m.last, m.count, m.text);
    setMessages(messages);

    setPlayerPanel(PlayerPanel(player.remainingPlanText(), player.allTimeText(),
                               player.remainingTimeText(), player.playEnabled(),
                               player.pauseEnabled(), player.stopEnabled(), player.planActive(),
                               HoldOf(player.hold()), player.holdUntil()));
    // The next plan waits for a held head's end time, as the window's next-plan line does.
    if (m_next)
        m_next->setHoldUntil(player.holdUntil());
    const VolumePositions positions = m_engine.GetVolume();
    setVolume(VolumeLevels(positions.left, positions.right));
}

void EngineStatus::auditionPlan(PlanKindEnum::PlanKind kind, qint64 planId) {
    m_engine.AuditionPlan(KindOf(kind), planId);
}

void EngineStatus::setLeftVolume(int position) {
    // refresh() is called directly because volume changes are not among the signals connected in
    // the constructor.
    m_engine.trckbrLeftChange(position);
    refresh();
}

void EngineStatus::setRightVolume(int position) {
    m_engine.trckbrRightChange(position);
    refresh();
}

void EngineStatus::bumpPlanRevision() {
    // Stopping the timer keeps a pending burst from raising the revision a second time after a
    // direct bump, as in reloadPlans.
    m_plansChanged->stop();
    setPlanRevision(planRevision() + 1);
}

// Returns the new revision, or -1 when any error came back; the errors are still reported and the
// revision still raised. Example: revision 4 with no errors returns 5.
int EngineStatus::reloadPlans() {
    const QStringList errors = m_engine.ReloadPlans();
    for (const QString& error : errors)
        m_engine.reporter().problem(error);
    // The next plan and the revision are told before the answer, so that the window and the
    // status command see the change once it is confirmed.
    m_next->Update();
    bumpPlanRevision();
    return errors.isEmpty() ? planRevision() : -1;
}

bool EngineStatus::reloadSettings() {
    m_engine.GetSetting();
    return true;
}

void EngineStatus::dismissMessage(quint64 id) {
    m_engine.messageCenter().dismiss(id);
}

void EngineStatus::showWebPage(const QString& url, const QString& fingerprint) {
    setWebPage(url);
    setWebFingerprint(fingerprint);
}

void EngineStatus::activate() {
    emit activationRequested();
}

void EngineStatus::play() {
    m_engine.btnPlayClick(1);
}

void EngineStatus::pause() {
    m_engine.btnPlayClick(2);
}

void EngineStatus::stop() {
    m_engine.btnPlayClick(3);
}

bool EngineStatus::stopQueueEntry(quint64 entryId) {
    return m_engine.StopQueueEntry(entryId);
}

// A campus read on its thread; the fields are the thread's until done is set.
struct EngineStatus::CampusRead {
    // Sequentially consistent by default: once the poller sees done set, the thread's earlier
    // writes to ok, players and error are visible, and the thread touches them no more.
    std::atomic_bool done{false};
    bool ok = false;
    QList<CampusPlayer> players;
    QString error;
};

void EngineStatus::setCentralSchedule(CentralSchedule* schedule) {
    m_central = schedule;
    setFollowsCentral(schedule != nullptr);
}

void EngineStatus::writeSchedule(quint64 ticket, QByteArray data) {
    ScheduleChange change;
    // A missing central schedule and undecodable data are both answered at once with Refused, and
    // nothing enters m_writes.
    if (!m_central || !ScheduleChangeFromData(data, &change)) {
        emit scheduleWritten(ticket, CentralReply(CentralOutcomeEnum::Refused, 0, false, {}, {}));
        return;
    }
    // The writer works on a thread of its own; this thread only looks for its end.
    auto state = std::make_shared<CentralWrite>();
    // QHash::insert replaces an entry already under this ticket, so only the newest write with a
    // ticket is answered.
    m_writes.insert(ticket, state);
    m_central->write(change, state);
    m_writesDone->start();
}

void EngineStatus::abandonScheduleWrite(quint64 ticket) {
    // An unknown ticket does nothing. The flag is not read here: the entry stays in m_writes and
    // is still answered once done.
    if (const auto state = m_writes.value(ticket))
        state->abandoned = true;
}

// Finished entries are collected and erased first, and the timer is stopped before any emit. A
// slot that starts a new write or read from inside the signal then neither changes a hash being
// iterated nor has its timer stopped afterwards.
void EngineStatus::answerFinishedWrites() {
    QList<std::pair<quint64, CentralReply>> answers;
    for (auto it = m_writes.begin(); it != m_writes.end();) {
        CentralWrite& state = **it;
        if (!state.done) {
            ++it;
            continue;
        }
        {
            // The reply fields are copied under the write's own mutex.
            const std::lock_guard lock(state.mutex);
            answers.append({it.key(), CentralReply(outcomeOf(state.outcome), state.newId,
                                                   state.changed, state.newIds, state.refusal)});
        }
        it = m_writes.erase(it);
    }
    QList<std::pair<quint64, std::shared_ptr<CampusRead>>> reads;
    for (auto it = m_campusReads.begin(); it != m_campusReads.end();) {
        if (!(*it)->done) {
            ++it;
            continue;
        }
        reads.append({it.key(), *it});
        it = m_campusReads.erase(it);
    }
    if (m_writes.isEmpty() && m_campusReads.isEmpty())
        m_writesDone->stop();
    for (const auto& [ticket, reply] : answers)
        emit scheduleWritten(ticket, reply);
    for (const auto& [ticket, read] : reads) {
        QList<CampusRow> rows;
        for (const CampusPlayer& player : read->players)
            rows.append(CampusRowOf(player));
        emit campusRead(ticket, read->ok, rows, read->error);
    }
}

void EngineStatus::readCampus(quint64 ticket) {
    if (!m_readCampus) {
        // Without a reader, the ticket is answered at once with a failure, and no thread is
        // started.
        emit campusRead(ticket, false, {}, QStringLiteral("后台服务没有使用中心服务器"));
        return;
    }
    auto read = std::make_shared<CampusRead>();
    m_campusReads.insert(ticket, read);
    // Detached: a server that never answers holds that thread, not the engine or its exit.
    std::thread([reader = m_readCampus, read] {
        read->ok = reader(&read->players, &read->error);
        read->done = true;
    }).detach();
    m_writesDone->start();
}
