#pragma once

#include "core/access/Role.h"
#include "core/model/AuditTrail.h"
#include "core/model/PlanValues.h"
#include "core/model/PlanZones.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Database;

// One change of the schedule as the editing services ask for it, for a central server to make.
enum class ScheduleTable : std::uint8_t { Plans, Holidays, DayRules, Users };
enum class ScheduleAction : std::uint8_t {
    Add,
    Modify,
    Delete,
    SetStatus,
    SetAllStatus,
    DeleteAll,
    AddRows // plans, holidays and rules at once (an import), all or none
};

// A user as a change of the users names it: Add takes the three; Modify sets the role when one
// is given and the password's hash when one is given; Delete takes only the row's id.
struct UserFields {
    QString name;
    std::optional<Role> role;
    QByteArray passwordHash; // argon2id text; never logged
};

struct ScheduleChange {
    ScheduleTable table = ScheduleTable::Plans;
    ScheduleAction action = ScheduleAction::Add;
    PlanKind kind = PlanKind::Once;  // plans: the list named
    qint64 id = 0;                   // Modify, Delete, SetStatus: the row
    Status status = Status::Enabled; // SetStatus, SetAllStatus
    Plan plan;                       // Add, Modify of a plan
    Holiday holiday;                 // Add, Modify of a holiday
    DayRule rule;                    // Add, Modify of a rule
    UserFields user;                 // Add, Modify of a user
    // AddRows: the rows to add, each with its own status; plans for this player's zone.
    QList<Plan> plans;
    QList<Holiday> holidays;
    QList<DayRule> rules;
    // Add, Modify of a plan: the zones it rings in. None: an added plan is for this player's
    // zone, a modified one keeps its zones.
    std::optional<PlanZones> zones;
};

// One write in flight, shared by the editing service that waits for it and the thread that
// makes it. The writer fills the outcome and sets done last; a caller that stopped waiting sets
// abandoned, and a writer that sees it before its commit rolls back.
struct CentralWrite {
    enum class Outcome : std::uint8_t {
        Saved,       // committed on the server
        Unreachable, // the server could not be reached: nothing was written
        Refused,     // the server refused the statement: nothing was written
        Uncertain,   // the commit was sent but its answer never came
    };
    std::atomic_bool done{false};
    std::atomic_bool abandoned{false};
    std::mutex mutex;
    Outcome outcome = Outcome::Unreachable;
    qint64 newId = 0;     // Add: the row's central id, which the local copy keeps
    bool changed = false; // whether any row changed
    QList<qint64> newIds; // AddRows: the rows' central ids, plans then holidays then rules
    QString detail;       // the server's reason, for the log (never the connection string)
    QString refusal;      // Refused by a rule on the server's rows: the text to show instead
};

// The hook by which a player's editing services change the central schedule instead of their
// local copy. write() must not block: it starts the write on another thread and connection and
// returns; the rows then reach the local copy through the player's own catch-up. The writer
// sets `done` once the server has answered and the local copy holds the change (or a short
// while has passed).
class CentralSchedule {
public:
    virtual ~CentralSchedule() = default;
    virtual void write(const ScheduleChange& change, std::shared_ptr<CentralWrite> state) = 0;
    // The zone of the player whose edits these are.
    virtual QString zone() const { return {}; }
};

// The central schedule this program's editing services write to; none (the default) keeps
// every change local. Set and read on the engine's thread.
void SetCentralSchedule(CentralSchedule* schedule);
CentralSchedule* ActiveCentralSchedule();
// Whether this program follows a central schedule (it is a player of a campus) and so edits
// plans for zones; and the zone it rings for (empty when it follows none).
bool FollowsCentralSchedule();
QString OwnZone();

// The plain refusals when the central server did not take a change.
QString CentralUnreachableText();
QString CentralRefusedText();
QString CentralUncertainText();

// What a central write came to once it was saved.
struct CentralWritten {
    qint64 newId = 0;
    QList<qint64> newIds;
    bool changed = false;
    QString refusal; // Refused by a rule on the server's rows: the text shown
};

// Hands `change` to `server` and waits for it as ScheduleEdit does. Anything but Saved is a
// DbResult of kind Central with the plain text to show, and then nothing was written.
DbResult WriteCentralSchedule(CentralSchedule& server, const ScheduleChange& change,
                              CentralWritten* written);

// Makes a change of the schedule: through the central server when this program follows one,
// else by `local`; either way with one row of the audit trail (see AuditedChange). Waiting for
// the server keeps the caller's event loop running, without user input, for a bounded time.
// A refused central change is a DbResult of kind Central with the text to show.
DbResult ScheduleEdit(Database& db, const Actor& actor, const QString& action,
                      const AuditedRows& rows, const ScheduleChange& change,
                      const std::function<DbResult()>& local, bool adding = false);
