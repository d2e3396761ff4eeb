/*
 * Mirrors a remote engine's replica into the window and forwards the window's commands to it.
 * Replica signals drive the sync slots, which copy queue, panel, volume, log, messages and web
 * page into the window; plan changes reload the window's lists from the data file only when the
 * engine's plan revision moved. Commands that change the schedule go through confirmed(), which
 * blocks up to kConfirmMs for a reply; while it waits, plan syncs are deferred and catchUp() runs
 * them afterwards. m_following and m_planRevision keep the window's reloads and the engine's from
 * setting each other off.
 */
#include "ui/AttachedEngine.h"

#include "core/model/RunLog.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/model/uVirtualTreeHelper.h"
#include "core/playback/Player.h"
#include "platform/EngineInterface.h"
#include "platform/EngineLink.h"
#include "ui/Boxes.h"

namespace {

const QString kChangeNotConfirmed =
    QStringLiteral("后台服务没有确认这次更改已进入播放计划。更改已保存在数据文件中，"
                   "后台服务可能仍按原来的计划播放。");
const QString kStopNotConfirmed = QStringLiteral("后台服务没有确认停止所选计划。");
const QString kEntryGone = QStringLiteral("所选计划已不在播放列表中。");

} // namespace

AttachedEngine::AttachedEngine(EngineClient& client, PlanLists& lists, RunLog& runLog, Clock& clock,
                               QObject* parent)
    : EngineView(parent), m_client(client), m_lists(lists), m_runLog(runLog), m_messages(clock) {
    EngineReplica* replica = client.replica();
    connect(replica, &EngineReplica::queueChanged, this, &AttachedEngine::syncQueue);
    connect(replica, &EngineReplica::playerPanelChanged, this, &AttachedEngine::syncPanel);
    connect(replica, &EngineReplica::volumeChanged, this, &AttachedEngine::syncVolume);
    connect(replica, &EngineReplica::logRevisionChanged, this, &AttachedEngine::syncLog);
    connect(replica, &EngineReplica::planRevisionChanged, this, &AttachedEngine::syncPlans);
    connect(replica, &EngineReplica::messagesChanged, this, &AttachedEngine::syncMessages);
    connect(replica, &EngineReplica::webPageChanged, this, &AttachedEngine::syncWebPage);
    connect(replica, &EngineReplica::webFingerprintChanged, this, &AttachedEngine::syncWebPage);
    // A Suspect or Uninitialized replica means the link to the engine is gone; the owner learns it
    // through engineLost.
    connect(replica, &QRemoteObjectReplica::stateChanged, this,
            [this](QRemoteObjectReplica::State state) {
                if (state == QRemoteObjectReplica::Suspect ||
                    state == QRemoteObjectReplica::Uninitialized)
                    emit engineLost();
            });
    connect(&m_messages, &MessageCenter::dismissed, this, &AttachedEngine::sendDismissed);
    // Starting from the engine's current revision, a later planRevisionChanged reloads only when
    // the plans really moved.
    m_planRevision = replica->planRevision();
    // Messages are copied now, while the lists wait for listsLoaded().
    syncMessages();
}

void AttachedEngine::listsLoaded() {
    syncQueue();
    syncPanel();
    syncVolume();
    TVirtualTreeAdapter* const watched[] = {&m_lists.once,  &m_lists.day,     &m_lists.week,
                                            &m_lists.month, &m_lists.holiday, &m_lists.rules};
    // Only list updates finished after this point reach plansChanged().
    for (TVirtualTreeAdapter* list : watched)
        connect(list, &TVirtualTreeAdapter::updateFinished, this, &AttachedEngine::plansChanged);
}

PanelState AttachedEngine::playerPanel() const {
    const PlayerPanel panel = m_client.replica()->playerPanel();
    return {panel.remainingPlan(), panel.allTime(),      panel.remainingTime(),
            panel.playEnabled(),   panel.pauseEnabled(), panel.stopEnabled()};
}

HoldState AttachedEngine::hold() const {
    const PlayerPanel panel = m_client.replica()->playerPanel();
    // The panel's hold is turned into the player's status text and a note built with its end time.
    const Player::Hold hold = HoldOf(panel.hold());
    return {Player::HeldStatusText(hold), Player::HoldNoteText(hold, panel.holdUntil()),
            panel.holdUntil()};
}

VolumePositions AttachedEngine::volume() const {
    const VolumeLevels volume = m_client.replica()->volume();
    return {volume.left(), volume.right()};
}

QString AttachedEngine::webPage() const {
    return m_client.replica()->webPage();
}

QString AttachedEngine::webFingerprint() const {
    return m_client.replica()->webFingerprint();
}

template <typename T, typename Call> std::optional<T> AttachedEngine::confirmed(Call call) {
    // With no live replica nothing is sent and none is returned at once.
    EngineReplica* engine = m_client.live();
    if (!engine)
        return std::nullopt;
    QRemoteObjectPendingReply<T> reply = call(*engine);
    // The engine's state changes that come meanwhile are taken up once the answer is in.
    m_waiting = true;
    const bool answered = reply.waitForFinished(kConfirmMs);
    m_waiting = false;
    // A timeout and a remote error both end in none, the same as a missing engine.
    if (answered && reply.error() == QRemoteObjectPendingCall::NoError)
        return reply.returnValue();
    return std::nullopt;
}

void AttachedEngine::syncWebPage() {
    emit webPageChanged(webPage(), webFingerprint());
}

void AttachedEngine::catchUp() {
    if (m_plansBehind)
        syncPlans();
}

void AttachedEngine::syncQueue() {
    const QList<QueueItem> items = m_client.replica()->queue();
    std::vector<QueueEntry> entries;
    std::vector<int> numbers;
    entries.reserve(items.size());
    numbers.reserve(items.size());
    for (const QueueItem& item : items) {
        // Each item gives its queue entry and its number, kept in two parallel vectors in the
        // replica's order.
        entries.push_back(QueueEntryOf(item));
        numbers.push_back(item.number());
    }
    m_lists.playing.Assign(std::move(entries), numbers);
}

void AttachedEngine::syncPanel() {
    emit playerPanelChanged(playerPanel());
    emit holdChanged(hold());
}

void AttachedEngine::syncVolume() {
    emit volumeChanged(volume());
}

void AttachedEngine::syncLog() {
    // The run log is shown anew, passing whether today's caption is the one on display.
    m_runLog.ShowRunLog(m_runLog.caption() == kLogCaptionToday);
}

void AttachedEngine::syncPlans() {
    // While confirmed() waits, the plans are only marked behind; catchUp() reloads them once the
    // answer is in.
    if (m_waiting) {
        m_plansBehind = true;
        return;
    }
    m_plansBehind = false;
    const int revision = m_client.replica()->planRevision();
    // Same revision: the window already holds these plans, as after its own confirmed change.
    if (revision == m_planRevision)
        return;
    m_planRevision = revision;
    // Set during the reload so plansChanged() ignores list updates caused by it instead of sending
    // them back to the engine.
    m_following = true;
    QString error;
    // Each list loads on its own: a failing one shows its error and the rest still load.
    for (PlanKind kind : {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month})
        if (!GetPlanList(m_lists.db(), m_lists.ForKind(kind), kind, &error))
            ShowErrorBox(error);
    if (!GetHolidayList(m_lists.db(), m_lists.holiday, &error))
        ShowErrorBox(error);
    if (!GetDayRuleList(m_lists.db(), m_lists.rules, &error))
        ShowErrorBox(error);
    m_following = false;
}

void AttachedEngine::syncMessages() {
    QList<MessageCenter::Message> messages;
    for (const EngineMessage& m : m_client.replica()->messages())
        messages.append({m.id(), m.text(), m.first(), m.last(), m.count()});
    m_messages.replaceAll(messages);
}

void AttachedEngine::sendDismissed(const QList<quint64>& ids) {
    EngineReplica* engine = m_client.live();
    if (!engine)
        return;
    for (quint64 id : ids)
        engine->dismissMessage(id);
}

// Tags 1, 2 and 3 are play, pause and stop; any other tag does nothing. These commands wait for no
// answer.
void AttachedEngine::btnPlayClick(int tag) {
    EngineReplica* engine = m_client.live();
    if (!engine)
        return;
    switch (tag) {
    case 1:
        engine->play();
        break;
    case 2:
        engine->pause();
        break;
    case 3:
        engine->stop();
        break;
    default:
        break;
    }
}

void AttachedEngine::stopQueueEntry(quint64 entryId) {
    const std::optional<bool> stopped = confirmed<bool>(
        [entryId](EngineReplica& engine) { return engine.stopQueueEntry(entryId); });
    // Plan changes deferred during the wait are taken up before any box is shown.
    catchUp();
    // No answer and an answer of false are told apart: the first is an unconfirmed stop, the
    // second an entry no longer in the queue.
    if (!stopped)
        ShowErrorBox(kStopNotConfirmed);
    else if (!*stopped)
        ShowInfoBox(kEntryGone);
}

void AttachedEngine::auditionPlan(PlanKind kind, qint64 planId) {
    if (EngineReplica* engine = m_client.live())
        engine->auditionPlan(KindOf(kind), planId);
}

void AttachedEngine::trckbrLeftChange(int position) {
    if (EngineReplica* engine = m_client.live())
        engine->setLeftVolume(position);
}

void AttachedEngine::trckbrRightChange(int position) {
    if (EngineReplica* engine = m_client.live())
        engine->setRightVolume(position);
}

void AttachedEngine::reloadSettings() {
    const std::optional<bool> done =
        confirmed<bool>([](EngineReplica& engine) { return engine.reloadSettings(); });
    catchUp();
    // A false reply counts as unconfirmed, the same as no reply.
    if (!done.value_or(false))
        ShowErrorBox(kChangeNotConfirmed);
}

void AttachedEngine::plansChanged() {
    // List updates caused by syncPlans() are the engine's own changes coming in, not ones to send
    // back.
    if (m_following)
        return;
    const std::optional<int> revision =
        confirmed<int>([](EngineReplica& engine) { return engine.reloadPlans(); });
    // A negative revision from the engine counts as failure.
    const bool done = revision && *revision >= 0;
    // The engine's lists hold this window's change now: that revision needs no reload here.
    if (done)
        m_planRevision = qMax(m_planRevision, *revision);
    catchUp();
    if (!done)
        ShowErrorBox(kChangeNotConfirmed);
}
