/*
 * Writes one schedule or user change to the central server on a thread of its own and reports the
 * result. CentralWriter::write starts a detached thread that connects, runs the change's
 * statements in one transaction and commits. SQL for plans, holidays and day rules is built here;
 * user changes go to WriteUserChange. The caller shares a CentralWrite with that thread: outcome,
 * detail, refusal and the new ids are written under its mutex and `done` is set last. The caller's
 * `abandoned` cancels a write that has not been committed, or ends the wait afterwards. After a
 * commit the thread waits, for a limited time, for the local copy to reach the highest returned
 * revision.
 */
#include "central/CentralWriter.h"

#include "central/CentralUserWrite.h"
#include "central/LocalCopy.h"
#include "central/PgConnection.h"
#include "core/model/StoredText.h"

#include <QElapsedTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// How long a write waits, from its start, for the local copy to hold it.
constexpr int kLocalCopyWaitMs = 2000;

// One SQL text and its parameters, bound from $1 on; a statement left empty carries a null sql.
struct Statement {
    const char* sql = nullptr;
    QStringList params;
};

// The rows of a plan list this zone has; $1 is the zone.
#define TPM_ZONE_PLANS " AND NOT deleted AND (zones IS NULL OR $1 = ANY (zones))"
// The zones column from their text (PlanZonesText): NULL, every zone, or the names.
#define TPM_ZONES_OF(p)                                                                            \
    "CASE WHEN " p "::json IS NULL THEN NULL ELSE"                                                 \
    " ARRAY(SELECT json_array_elements_text(" p "::json)) END"
// TPM_ZONES_OF turns the text of a JSON array into a text array; for example ["A","B"] becomes
// {A,B}. The insert reads it from $1 and the update that changes zones reads it from $12.
#define TPM_ZONES_FROM_1 TPM_ZONES_OF("$1")
#define TPM_ZONES_FROM_12 TPM_ZONES_OF("$12")

// Apart from Add, whose $1 is the zones text, every plan statement binds this player's zone as $1.
// TPM_ZONE_PLANS then limits it to live plans that this zone sees.
Statement planStatement(const ScheduleChange& c, const QString& zone) {
    const QString id = QString::number(c.id);
    const QString kind = KindText(c.kind);
    switch (c.action) {
    case ScheduleAction::Add: {
        // A new plan always starts enabled, whatever status came with it; without given zones it
        // belongs to this zone only.
        Plan enabled = c.plan;
        enabled.status = Status::Enabled;
        // PlanFields must give the nine values for $2 to $10 in the insert's column order. A Once
        // plan sends an empty schedule, which NULLIF stores as NULL.
        return {
            "INSERT INTO tpm_plan (zones, plantype, status, planname, playdate, begintime,"
            " endtime, musicurl, limitbegindate, limitenddate, schedule) VALUES (" TPM_ZONES_FROM_1
            ", $2, $3, $4, $5, $6, $7, $8, $9, $10, NULLIF($11, ''))"
            " RETURNING id, revision",
            QStringList{PlanZonesText(c.zones.value_or(PlanZones::Only({zone})))} +
                PlanFields(enabled) +
                QStringList{c.plan.kind == PlanKind::Once ? QString() : c.plan.schedule}};
    }
    case ScheduleAction::Modify: {
        // Both updates use these parameters. Neither changes the status, and plantype = $3 makes a
        // change that names the wrong kind match no row, so nothing is returned.
        const QStringList params{zone,
                                 id,
                                 kind,
                                 c.plan.name,
                                 PlayDateText(c.plan),
                                 TimeText(c.plan.begin),
                                 TimeText(c.plan.end),
                                 c.plan.music,
                                 LimitBeginText(c.plan),
                                 LimitEndText(c.plan),
                                 c.plan.kind == PlanKind::Once ? QString() : c.plan.schedule};
        if (!c.zones) // the plan keeps its zones
            return {"UPDATE tpm_plan SET planname = $4, playdate = $5, begintime = $6,"
                    " endtime = $7, musicurl = $8, limitbegindate = $9, limitenddate = $10,"
                    " schedule = NULLIF($11, '') WHERE id = $2 AND plantype = $3" TPM_ZONE_PLANS
                    " RETURNING id, revision",
                    params};
        // Also replaces the zones from $12; the WHERE clause still tests the old zones, so a plan
        // this zone cannot see stays as it is.
        return {"UPDATE tpm_plan SET planname = $4, playdate = $5, begintime = $6, endtime = $7,"
                " musicurl = $8, limitbegindate = $9, limitenddate = $10,"
                " schedule = NULLIF($11, ''), zones = " TPM_ZONES_FROM_12
                " WHERE id = $2 AND plantype = $3" TPM_ZONE_PLANS " RETURNING id, revision",
                params + QStringList{PlanZonesText(*c.zones)}};
    }
    case ScheduleAction::Delete:
        return {"UPDATE tpm_plan SET deleted = true WHERE id = $2 AND plantype = $3" TPM_ZONE_PLANS
                " RETURNING id, revision",
                {zone, id, kind}};
    case ScheduleAction::SetStatus:
        // Unlike the other plan statements, this one does not check the kind.
        return {"UPDATE tpm_plan SET status = $3 WHERE id = $2" TPM_ZONE_PLANS
                " RETURNING id, revision",
                {zone, id, StatusText(c.status)}};
    case ScheduleAction::SetAllStatus:
        // Changes every live plan of this kind that the zone sees, including plans for all zones.
        return {"UPDATE tpm_plan SET status = $3 WHERE plantype = $2" TPM_ZONE_PLANS
                " RETURNING id, revision",
                {zone, kind, StatusText(c.status)}};
    case ScheduleAction::DeleteAll:
        return {"UPDATE tpm_plan SET deleted = true WHERE plantype = $2" TPM_ZONE_PLANS
                " RETURNING id, revision",
                {zone, kind}};
    case ScheduleAction::AddRows: // see addRowsStatements
        break;
    }
    return {};
}

// Holidays have no zone parameter, so the all-row actions change every live holiday on the server.
Statement holidayStatement(const ScheduleChange& c) {
    const QString id = QString::number(c.id);
    switch (c.action) {
    case ScheduleAction::Add:
        return {"INSERT INTO tpm_holiday (status, holidayname, begindate, enddate)"
                " VALUES ($1, $2, $3, $4) RETURNING id, revision",
                {StatusText(Status::Enabled), c.holiday.name, DateText(c.holiday.begin),
                 DateText(c.holiday.end)}};
    case ScheduleAction::Modify:
        return {"UPDATE tpm_holiday SET holidayname = $2, begindate = $3, enddate = $4"
                " WHERE id = $1 AND NOT deleted RETURNING id, revision",
                {id, c.holiday.name, DateText(c.holiday.begin), DateText(c.holiday.end)}};
    case ScheduleAction::Delete:
        return {"UPDATE tpm_holiday SET deleted = true WHERE id = $1 AND NOT deleted"
                " RETURNING id, revision",
                {id}};
    case ScheduleAction::SetStatus:
        return {"UPDATE tpm_holiday SET status = $2 WHERE id = $1 AND NOT deleted"
                " RETURNING id, revision",
                {id, StatusText(c.status)}};
    case ScheduleAction::SetAllStatus:
        return {"UPDATE tpm_holiday SET status = $1 WHERE NOT deleted RETURNING id, revision",
                {StatusText(c.status)}};
    case ScheduleAction::DeleteAll:
        return {"UPDATE tpm_holiday SET deleted = true WHERE NOT deleted RETURNING id, revision",
                {}};
    case ScheduleAction::AddRows:
        break;
    }
    return {};
}

Statement ruleStatement(const ScheduleChange& c) {
    const QString id = QString::number(c.id);
    switch (c.action) {
    case ScheduleAction::Add: {
        DayRule enabled = c.rule;
        enabled.status = Status::Enabled;
        return {"INSERT INTO tpm_day_rule (status, rulename, ruletype, begindate, enddate,"
                " weekday, schedule) VALUES ($1, $2, $3, $4, $5, $6, $7) RETURNING id, revision",
                DayRuleFields(enabled)};
    }
    case ScheduleAction::Modify:
        // mid(1) drops the status, which is the insert's $1, so the id takes $1 and a modified
        // rule keeps its status.
        return {"UPDATE tpm_day_rule SET rulename = $2, ruletype = $3, begindate = $4,"
                " enddate = $5, weekday = $6, schedule = $7 WHERE id = $1 AND NOT deleted"
                " RETURNING id, revision",
                QStringList{id} + DayRuleFields(c.rule).mid(1)};
    case ScheduleAction::Delete:
        return {"UPDATE tpm_day_rule SET deleted = true WHERE id = $1 AND NOT deleted"
                " RETURNING id, revision",
                {id}};
    case ScheduleAction::SetStatus:
        return {"UPDATE tpm_day_rule SET status = $2 WHERE id = $1 AND NOT deleted"
                " RETURNING id, revision",
                {id, StatusText(c.status)}};
    case ScheduleAction::SetAllStatus:
        return {"UPDATE tpm_day_rule SET status = $1 WHERE NOT deleted RETURNING id, revision",
                {StatusText(c.status)}};
    case ScheduleAction::DeleteAll:
        return {"UPDATE tpm_day_rule SET deleted = true WHERE NOT deleted RETURNING id, revision",
                {}};
    case ScheduleAction::AddRows:
        break;
    }
    return {};
}

// The inserts of an import: each row with its own status; plans for this zone.
QList<Statement> addRowsStatements(const ScheduleChange& c, const QString& zone) {
    QList<Statement> out;
    // Imported plans keep their own status and belong to this zone only, through ARRAY[$1]. Plans
    // are inserted first, then holidays, then rules, and the returned ids follow that order.
    for (const Plan& plan : c.plans)
        out.append({"INSERT INTO tpm_plan (zones, plantype, status, planname, playdate, begintime,"
                    " endtime, musicurl, limitbegindate, limitenddate, schedule) VALUES"
                    " (ARRAY[$1], $2, $3, $4, $5, $6, $7, $8, $9, $10, NULLIF($11, ''))"
                    " RETURNING id, revision",
                    QStringList{zone} + PlanFields(plan) +
                        QStringList{plan.kind == PlanKind::Once ? QString() : plan.schedule}});
    for (const Holiday& h : c.holidays)
        out.append({"INSERT INTO tpm_holiday (status, holidayname, begindate, enddate)"
                    " VALUES ($1, $2, $3, $4) RETURNING id, revision",
                    {StatusText(h.status), h.name, DateText(h.begin), DateText(h.end)}});
    for (const DayRule& rule : c.rules)
        out.append({"INSERT INTO tpm_day_rule (status, rulename, ruletype, begindate, enddate,"
                    " weekday, schedule) VALUES ($1, $2, $3, $4, $5, $6, $7)"
                    " RETURNING id, revision",
                    DayRuleFields(rule)});
    return out;
}

Statement statementFor(const ScheduleChange& c, const QString& zone) {
    switch (c.table) {
    case ScheduleTable::Plans:
        return planStatement(c, zone);
    case ScheduleTable::Holidays:
        return holidayStatement(c);
    case ScheduleTable::DayRules:
        return ruleStatement(c);
    case ScheduleTable::Users:
        break; // WriteUserChange
    }
    return {};
}

// The change's statement(s) inside the open transaction; `refusal` set when a rule of the
// users refused it.
bool writeChange(PgConnection& db, const ScheduleChange& change, const QString& zone, PgRows* rows,
                 QString* refusal, QString* error) {
    // A refusal from the user rules returns true with `refusal` set and leaves `rows` empty.
    if (change.table == ScheduleTable::Users) {
        if (WriteUserChange(db, change, rows, refusal, error))
            return true;
        // The server may quote the failing row; the hash never reaches the log.
        if (!change.user.passwordHash.isEmpty())
            error->replace(QString::fromLatin1(change.user.passwordHash), QStringLiteral("***"));
        return false;
    }
    const QList<Statement> statements = change.action == ScheduleAction::AddRows
                                            ? addRowsStatements(change, zone)
                                            : QList<Statement>{statementFor(change, zone)};
    for (const Statement& statement : statements) { // what every statement returned, in order
        PgRows returned;
        if (!db.exec(statement.sql, statement.params, &returned, error))
            return false;
        // Rows are appended, so an import returns one (id, revision) per inserted row.
        rows->rows += returned.rows;
    }
    return true;
}

// The fields are written under the mutex and `done` is set only after that, so a reader that sees
// `done` finds the outcome complete.
void finish(CentralWrite& state, CentralWrite::Outcome outcome, const QString& detail = {},
            const QString& refusal = {}) {
    {
        const std::lock_guard lock(state.mutex);
        state.outcome = outcome;
        state.detail = detail;
        state.refusal = refusal;
    }
    state.done = true;
}

// Waits until the local copy holds `revision`, the caller stops waiting, or the time is up.
void awaitLocalCopy(const CentralWriterConfig& config, qint64 revision, const CentralWrite& state,
                    const QElapsedTimer& started) {
    // Opens its own LocalCopy on this thread; if the applied revision cannot be read, the wait
    // ends as if the copy had caught up.
    LocalCopy local(config.localPath, config.localKey, config.zone);
    // The time counts from the write's start: a write whose connect and commit took 1500 ms waits
    // at most 500 ms more.
    while (!state.abandoned && started.elapsed() < kLocalCopyWaitMs) {
        qint64 have = 0;
        QString error;
        if (!local.appliedRevision(&have, &error) || have >= revision)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void writeOnServer(const CentralWriterConfig& config, const ScheduleChange& change,
                   CentralWrite& state) {
    QElapsedTimer started;
    started.start();
    PgConnection db;
    QString error;
    // A failed connect means nothing was sent, so the result is Unreachable with the error as
    // detail.
    if (!db.open(config.connInfo, 2, &error)) {
        config.log(QStringLiteral("修改没有写入中心数据库 (无法连接): ") + error);
        return finish(state, CentralWrite::Outcome::Unreachable, error);
    }
    PgRows rows;
    QString refusal;
    if (!db.exec("BEGIN", {}, nullptr, &error) ||
        !writeChange(db, change, config.zone, &rows, &refusal, &error)) {
        // If the connection dropped, the open transaction ends without a commit, so the result is
        // Unreachable; a server error on a live connection is Refused.
        const bool lost = PQstatus(db.handle()) != CONNECTION_OK;
        config.log(QStringLiteral("修改没有写入中心数据库: ") + error);
        return finish(state,
                      lost ? CentralWrite::Outcome::Unreachable : CentralWrite::Outcome::Refused,
                      error);
    }
    // A rule refusal writes nothing: the transaction is rolled back and the refusal text goes to
    // the caller.
    if (!refusal.isEmpty()) {
        db.exec("ROLLBACK", {}, nullptr, &error);
        return finish(state, CentralWrite::Outcome::Refused, {}, refusal);
    }
    if (state.abandoned) { // the editor has told its user that nothing was saved
        db.exec("ROLLBACK", {}, nullptr, &error);
        return finish(state, CentralWrite::Outcome::Unreachable);
    }
    if (!db.exec("COMMIT", {}, nullptr, &error)) {
        // If the connection dropped during COMMIT, the server may or may not have committed, hence
        // Uncertain.
        const bool lost = PQstatus(db.handle()) != CONNECTION_OK;
        config.log(QStringLiteral("修改写入中心数据库时出错: ") + error);
        return finish(
            state, lost ? CentralWrite::Outcome::Uncertain : CentralWrite::Outcome::Refused, error);
    }
    // Closed before the wait so the connection is not held while the local file is polled.
    db.close();
    qint64 revision = 0;
    // The highest revision among the returned rows is awaited; rows with revisions 41 and 43 make
    // the thread wait for 43.
    for (const QStringList& row : rows.rows)
        revision = std::max(revision, row.value(1).toLongLong());
    {
        const std::lock_guard lock(state.mutex);
        state.changed = !rows.rows.isEmpty();
        // newId is the first returned row's id, which is the new row for a single add; newIds
        // lists every returned id in statement order.
        state.newId = rows.value(0, 0).toLongLong();
        state.newIds.clear();
        for (const QStringList& row : rows.rows)
            state.newIds.append(row.value(0).toLongLong());
    }
    // No returned row means nothing changed, so there is nothing to wait for.
    if (revision > 0)
        awaitLocalCopy(config, revision, state, started);
    // Saved is reported even when the wait timed out, was abandoned or could not read the local
    // copy.
    finish(state, CentralWrite::Outcome::Saved);
}

} // namespace

CentralWriter::CentralWriter(CentralWriterConfig config) : m_config(std::move(config)) {}

// Waits at most 3000 ms for running writes. A thread still running after that uses its own copies
// of config, change, state and counter, not the writer.
CentralWriter::~CentralWriter() {
    QElapsedTimer waited;
    waited.start();
    while (*m_running > 0 && waited.elapsed() < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void CentralWriter::write(const ScheduleChange& change, std::shared_ptr<CentralWrite> state) {
    // Counted before the thread starts, so the destructor sees the write even if the thread has
    // not yet run.
    ++*m_running;
    // Detached: a server that never answers holds this thread, not the program's exit.
    std::thread([config = m_config, change, state, running = m_running] {
        writeOnServer(config, change, *state);
        --*running;
    }).detach();
}
