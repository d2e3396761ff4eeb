#include "ui/AttachedEngine.h"

#include "core/messages/Prompter.h"
#include "core/model/RunLog.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/model/uVirtualTreeHelper.h"
#include "platform/EngineLink.h"

#include <QRemoteObjectDynamicReplica>
#include <QRemoteObjectPendingCall>

namespace {

const QString kChangeNotConfirmed =
    QStringLiteral("后台服务没有确认这次更改已进入播放计划。更改已保存在数据文件中，"
                   "后台服务可能仍按原来的计划播放。");
const QString kStopNotConfirmed = QStringLiteral("后台服务没有确认停止所选计划。");
const QString kEntryGone = QStringLiteral("所选计划已不在播放列表中。");

} // namespace

AttachedEngine::AttachedEngine(EngineClient& client, PlanLists& lists, RunLog& runLog, Clock& clock,
                               QObject* parent)
    : QObject(parent), m_client(client), m_lists(lists), m_runLog(runLog), m_messages(clock) {
    QRemoteObjectDynamicReplica* replica = client.replica();
    // A dynamic replica's signals are known only at run time, so they are connected by name.
    auto follow = [this, replica](const char* signal, const char* slot) {
        connect(replica, signal, this, slot);
    };
    follow(SIGNAL(queueCellsChanged(QVariantList)), SLOT(syncQueue()));
    follow(SIGNAL(playerPanelChanged(QVariantList)), SLOT(syncPanel()));
    follow(SIGNAL(volumeChanged(QVariantList)), SLOT(syncVolume()));
    follow(SIGNAL(logRevisionChanged(int)), SLOT(syncLog()));
    follow(SIGNAL(planRevisionChanged(int)), SLOT(syncPlans()));
    follow(SIGNAL(messageEntriesChanged(QVariantList)), SLOT(syncMessages()));
    connect(replica, &QRemoteObjectReplica::stateChanged, this,
            [this](QRemoteObjectReplica::State state) {
                if (state == QRemoteObjectReplica::Suspect ||
                    state == QRemoteObjectReplica::Uninitialized)
                    emit engineLost();
            });
    connect(&m_messages, &MessageCenter::dismissed, this, &AttachedEngine::sendDismissed);
    m_planRevision = client.property("planRevision").toInt();
    syncMessages();
}

void AttachedEngine::syncAll() {
    syncQueue();
    syncPanel();
    syncVolume();
}

QVariant AttachedEngine::confirmed(const char* slot, QGenericArgument argument) {
    QRemoteObjectDynamicReplica* replica = m_client.replica();
    if (!replica || !replica->isInitialized())
        return {};
    QRemoteObjectPendingCall call;
    if (!QMetaObject::invokeMethod(replica, slot, Q_RETURN_ARG(QRemoteObjectPendingCall, call),
                                   argument))
        return {};
    // The engine's state changes that come meanwhile are taken up once the answer is in.
    m_waiting = true;
    const bool answered = call.waitForFinished(kConfirmMs);
    m_waiting = false;
    if (answered && call.error() == QRemoteObjectPendingCall::NoError)
        return call.returnValue();
    return {};
}

void AttachedEngine::catchUp() {
    if (m_plansBehind)
        syncPlans();
}

void AttachedEngine::syncQueue() {
    const QVariantList rows = m_client.property("queueCells").toList();
    TVirtualTreeAdapter& queue = m_lists.playing;
    queue.BeginUpdate();
    queue.Clear();
    for (const QVariant& row : rows) {
        const QStringList cells = row.toStringList();
        queue.AddRow(1);
        const int at = queue.RowCount() - 1;
        for (int cell = 0; cell < cells.size(); ++cell)
            queue.SetCell(cell, at, cells.at(cell));
    }
    queue.EndUpdate();
}

void AttachedEngine::syncPanel() {
    const QVariantList panel = m_client.property("playerPanel").toList();
    if (panel.size() < 6)
        return;
    emit playerPanelChanged(panel.at(0).toString(), panel.at(1).toString(), panel.at(2).toString(),
                            panel.at(3).toBool(), panel.at(4).toBool(), panel.at(5).toBool());
    if (panel.size() >= 9)
        emit holdChanged(panel.at(6).toString(), panel.at(7).toString(), panel.at(8).toDateTime());
}

void AttachedEngine::syncVolume() {
    const QVariantList volume = m_client.property("volume").toList();
    if (volume.size() == 2)
        emit volumeChanged(volume.at(0).toInt(), volume.at(1).toInt());
}

void AttachedEngine::syncLog() {
    m_runLog.ShowRunLog(m_runLog.caption() == kLogCaptionToday);
}

void AttachedEngine::syncPlans() {
    if (m_waiting) {
        m_plansBehind = true;
        return;
    }
    m_plansBehind = false;
    const int revision = m_client.property("planRevision").toInt();
    if (revision == m_planRevision)
        return;
    m_planRevision = revision;
    m_following = true;
    GetPlanList(m_lists.once, kPlanTypeOnce);
    GetPlanList(m_lists.day, kPlanTypeDay);
    GetPlanList(m_lists.week, kPlanTypeWeek);
    GetPlanList(m_lists.month, kPlanTypeMonth);
    GetHolidayList(m_lists.holiday);
    m_following = false;
}

void AttachedEngine::syncMessages() {
    QList<MessageCenter::Message> messages;
    for (const QVariant& entry : m_client.property("messageEntries").toList()) {
        const QVariantMap m = entry.toMap();
        messages.append({m.value(QStringLiteral("id")).toULongLong(),
                         m.value(QStringLiteral("text")).toString(),
                         m.value(QStringLiteral("first")).toDateTime(),
                         m.value(QStringLiteral("last")).toDateTime(),
                         m.value(QStringLiteral("count")).toInt()});
    }
    m_messages.replaceAll(messages);
}

void AttachedEngine::sendDismissed(const QList<quint64>& ids) {
    QRemoteObjectDynamicReplica* replica = m_client.replica();
    if (!replica || !replica->isInitialized())
        return;
    for (quint64 id : ids)
        QMetaObject::invokeMethod(replica, "dismissMessage", Q_ARG(qulonglong, id));
}

void AttachedEngine::btnPlayClick(int tag) {
    m_client.invoke("btnPlayClick", tag);
}

void AttachedEngine::stopQueueEntry(quint64 entryId) {
    const QVariant stopped = confirmed("stopQueueEntry", Q_ARG(qulonglong, entryId));
    catchUp();
    if (!stopped.isValid())
        ShowError(kStopNotConfirmed);
    else if (!stopped.toBool())
        ShowInfo(kEntryGone);
}

void AttachedEngine::auditionPlan(const TVirtualTreeAdapter& list, int row) {
    if (row < 0 || row >= list.RowCount())
        return;
    QMetaObject::invokeMethod(m_client.replica(), "auditionPlan",
                              Q_ARG(QString, list.GetCell(kPlanCellType, row)),
                              Q_ARG(QString, list.GetCell(kPlanCellId, row)));
}

void AttachedEngine::trckbrLeftChange(int position) {
    m_client.invoke("trckbrLeftChange", position);
}

void AttachedEngine::trckbrRightChange(int position) {
    m_client.invoke("trckbrRightChange", position);
}

void AttachedEngine::reloadSettings() {
    const bool done = confirmed("reloadSettings").toBool();
    catchUp();
    if (!done)
        ShowError(kChangeNotConfirmed);
}

void AttachedEngine::plansChanged() {
    if (m_following)
        return;
    const QVariant revision = confirmed("reloadPlans");
    const bool done = revision.isValid() && revision.toInt() >= 0;
    // The engine's lists hold this window's change now: that revision needs no reload here.
    if (done)
        m_planRevision = qMax(m_planRevision, revision.toInt());
    catchUp();
    if (!done)
        ShowError(kChangeNotConfirmed);
}
