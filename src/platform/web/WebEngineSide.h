#pragma once

#include "core/access/UserStore.h"
#include "core/model/AuditTrail.h"
#include "core/model/EditOutcome.h"
#include "core/model/PlanValues.h"
#include "platform/web/WebPlanList.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>

class Engine;
class EngineStatus;
class WebFeed;

// What the web page reads from and does to the engine, on the engine's thread only: the state
// of 今天 (published to the feed at every change and every second, for the count-down), the
// plan lists as the window shows them, adding a plan and the player's commands.
class WebEngineSide : public QObject {
    Q_OBJECT
public:
    WebEngineSide(Engine& engine, EngineStatus& status, WebFeed& feed, QObject* parent = nullptr);

    QJsonObject today() const;
    // A plan list's rows, for the JSON (visible columns, each row's id and cells in the
    // window's texts) to be made off the engine's thread.
    PlanListSnapshot planSnapshot(PlanKind kind) const;
    EditOutcome addPlan(const Plan& plan, const Actor& actor);
    void playerButton(int tag);
    bool stopQueueEntry(quint64 entryId);
    DbResult findLogin(const QString& name, UserStore::LoginRecord* record) const;

    void publish();
    // For the engine-side calls of other pages (WebDaysSide), on the engine's thread only.
    Engine& engine() const { return m_engine; }

private:
    Engine& m_engine;
    EngineStatus& m_status;
    WebFeed& m_feed;
};
