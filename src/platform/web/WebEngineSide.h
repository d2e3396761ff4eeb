#pragma once

#include "core/access/UserStore.h"
#include "core/model/AuditTrail.h"
#include "core/model/EditOutcome.h"
#include "core/model/PlanValues.h"
#include "core/model/PlanZones.h"
#include "core/model/RunLogRows.h"
#include "core/storage/Settings.h"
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
    // zones: on a player, the zones the page chose (PlanEditing::AddPlan).
    EditOutcome addPlan(const Plan& plan, const Actor& actor,
                        const std::optional<PlanZones>& zones = std::nullopt);
    void playerButton(int tag);
    bool stopQueueEntry(quint64 entryId);
    DbResult findLogin(const QString& name, UserStore::LoginRecord* record) const;

    // The operator's controls of 今天 and the pages of the run log, the settings, the users and
    // the audit trail (WebAdminSide.cpp). A page holds kPageRows rows; "more" tells of another.
    static constexpr int kPageRows = 50;
    bool dismissMessage(quint64 id);
    bool auditionPlan(PlanKind kind, qint64 planId);
    void setVolume(int left, int right);
    QJsonObject logPage(RunLogView view, int page) const;
    QJsonObject auditPage(int page) const;
    QJsonObject settings() const;
    // Saved as the settings window saves, audited; {ok, message} in the window's words.
    QJsonObject saveSettings(const Settings& wanted, const Actor& actor);
    QJsonObject users() const;
    DbResult addUser(const QString& name, Role role, const QByteArray& hash, const Actor& actor);
    DbResult setRole(qint64 userId, Role role, const Actor& actor);
    DbResult setPasswordHash(qint64 userId, const QByteArray& hash, const Actor& actor);
    DbResult deleteUser(qint64 userId, const Actor& actor);

    void publish();
    // For the engine-side calls of other pages (WebDaysSide), on the engine's thread only.
    Engine& engine() const { return m_engine; }

private:
    Engine& m_engine;
    EngineStatus& m_status;
    WebFeed& m_feed;
};
