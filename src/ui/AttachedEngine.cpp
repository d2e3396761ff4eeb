#include "ui/AttachedEngine.h"

#include "core/RunLog.h"
#include "core/uPlanData.h"
#include "core/uPlanLists.h"
#include "core/uVirtualTreeHelper.h"
#include "platform/EngineLink.h"

#include <QRemoteObjectDynamicReplica>

AttachedEngine::AttachedEngine(EngineClient& client, PlanLists& lists, RunLog& runLog,
                               QObject* parent)
    : QObject(parent), m_client(client), m_lists(lists), m_runLog(runLog) {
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
    connect(replica, &QRemoteObjectReplica::stateChanged, this,
            [this](QRemoteObjectReplica::State state) {
                if (state == QRemoteObjectReplica::Suspect ||
                    state == QRemoteObjectReplica::Uninitialized)
                    emit engineLost();
            });
    m_planRevision = client.property("planRevision").toInt();
}

void AttachedEngine::syncAll() {
    syncQueue();
    syncPanel();
    syncVolume();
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

void AttachedEngine::btnPlayClick(int tag) {
    m_client.invoke("btnPlayClick", tag);
}

void AttachedEngine::mniStopThisPlanClick(int row) {
    m_client.invoke("mniStopThisPlanClick", row);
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
    m_client.invoke("reloadSettings");
}

void AttachedEngine::plansChanged() {
    if (m_following)
        return;
    m_client.invoke("reloadPlans");
}
