/*
 * Builds the central PostgreSQL schema, brings an older one up to date, and copies a local
 * database's schedule into it. Each function runs its statements one after another through
 * PgConnection::exec, stops at the first failure, and leaves commit or rollback to the caller's
 * transaction. The schema pairs one revision sequence with triggers: inserts and updates on the
 * three schedule tables take the next revision and send a notification, and deletes become updates
 * that set deleted. The import reads the local tables first, inserts their rows under their own
 * ids, then moves each id sequence past them.
 */
#include "central/CentralSchema.h"

#include "central/CentralUserSchema.h"
#include "central/PgConnection.h"
#include "core/model/StoredText.h"
#include "core/storage/CalendarSchema.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

namespace {

// The stored texts keep the local column names, lower-cased, and are copied byte for byte.
const char* const kSchema[] = {
    "CREATE SEQUENCE tpm_revision",
    "CREATE TABLE tpm_plan ("
    " id bigserial PRIMARY KEY, zones text[],"
    " plantype text, status text, planname text, playdate text, begintime text, endtime text,"
    " musicurl text, limitbegindate text, limitenddate text, schedule text,"
    " deleted boolean NOT NULL DEFAULT false, revision bigint NOT NULL DEFAULT 0)",
    "CREATE TABLE tpm_holiday ("
    " id bigserial PRIMARY KEY,"
    " status text, holidayname text, begindate text, enddate text,"
    " deleted boolean NOT NULL DEFAULT false, revision bigint NOT NULL DEFAULT 0)",
    "CREATE TABLE tpm_day_rule ("
    " id bigserial PRIMARY KEY,"
    " status text, rulename text, ruletype text, begindate text, enddate text, weekday text,"
    " schedule text,"
    " deleted boolean NOT NULL DEFAULT false, revision bigint NOT NULL DEFAULT 0)",
    "CREATE TABLE tpm_player ("
    " name text PRIMARY KEY, zone text NOT NULL, last_contact timestamptz,"
    " applied_revision bigint NOT NULL DEFAULT 0, uploaded_log_id bigint NOT NULL DEFAULT 0,"
    " playing text, next_start time, next_name text,"
    " problem_count integer NOT NULL DEFAULT 0, problem_text text)",
    "CREATE TABLE tpm_run_log ("
    " player text NOT NULL, local_id bigint NOT NULL, createtime text, plantype text,"
    " status text, planname text, playdate text, begintime text, endtime text, musicurl text,"
    " limitbegindate text, limitenddate text, PRIMARY KEY (player, local_id))",
    "CREATE INDEX tpm_plan_revision ON tpm_plan (revision)",
    "CREATE INDEX tpm_holiday_revision ON tpm_holiday (revision)",
    "CREATE INDEX tpm_day_rule_revision ON tpm_day_rule (revision)",
    // The lock makes writers take their revisions one after another, each holding it until its
    // commit: a player that has seen revision N never misses a later commit below N.
    "CREATE FUNCTION tpm_stamp() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " PERFORM pg_advisory_xact_lock(7310);"
    " NEW.revision := nextval('tpm_revision');"
    " PERFORM pg_notify('tpm_schedule', NEW.revision::text);"
    " RETURN NEW; END $$",
    "CREATE FUNCTION tpm_keep_deleted() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " EXECUTE format('UPDATE %I SET deleted = true WHERE id = $1', TG_TABLE_NAME) USING OLD.id;"
    " RETURN NULL; END $$",
    "CREATE TRIGGER tpm_plan_stamp BEFORE INSERT OR UPDATE ON tpm_plan"
    " FOR EACH ROW EXECUTE FUNCTION tpm_stamp()",
    "CREATE TRIGGER tpm_holiday_stamp BEFORE INSERT OR UPDATE ON tpm_holiday"
    " FOR EACH ROW EXECUTE FUNCTION tpm_stamp()",
    "CREATE TRIGGER tpm_day_rule_stamp BEFORE INSERT OR UPDATE ON tpm_day_rule"
    " FOR EACH ROW EXECUTE FUNCTION tpm_stamp()",
    "CREATE TRIGGER tpm_plan_delete BEFORE DELETE ON tpm_plan"
    " FOR EACH ROW EXECUTE FUNCTION tpm_keep_deleted()",
    "CREATE TRIGGER tpm_holiday_delete BEFORE DELETE ON tpm_holiday"
    " FOR EACH ROW EXECUTE FUNCTION tpm_keep_deleted()",
    "CREATE TRIGGER tpm_day_rule_delete BEFORE DELETE ON tpm_day_rule"
    " FOR EACH ROW EXECUTE FUNCTION tpm_keep_deleted()",
};

// Columns later versions added, for tables made before them.
const char* const kUpgrade[] = {
    "ALTER TABLE tpm_player ADD COLUMN IF NOT EXISTS playing text,"
    " ADD COLUMN IF NOT EXISTS next_start time, ADD COLUMN IF NOT EXISTS next_name text,"
    " ADD COLUMN IF NOT EXISTS problem_count integer NOT NULL DEFAULT 0,"
    " ADD COLUMN IF NOT EXISTS problem_text text",
};

// Appends every row of a local table to *rows, its values in the order of columns; optional is
// handed on to queryEach unchanged, and on failure *error carries the DbResult's text.
bool localRows(Database& local, const QString& table, const QStringList& columns,
               const QStringList& optional, QList<QStringList>* rows, QString* error) {
    const DbResult read = local.queryEach(
        QStringLiteral("select * from ") + table, {}, columns,
        [rows](const QStringList& row) { rows->append(row); }, optional);
    if (!read)
        *error = read.error();
    return read.ok();
}

// The id sequence goes on after the ids taken in.
bool advance(PgConnection& db, const char* sql, QString* error) {
    // The SELECT's result is not kept; only whether it ran, and its error, matter.
    return db.exec(sql, {}, nullptr, error);
}

} // namespace

// to_regclass yields NULL for a missing table, so the query returns one boolean whose text form is
// t or f; tpm_plan stands for the whole schedule. A failed query leaves *exists as it was.
bool CentralSchemaExists(PgConnection& db, bool* exists, QString* error) {
    PgRows rows;
    if (!db.exec("SELECT to_regclass('tpm_plan') IS NOT NULL", {}, &rows, error))
        return false;
    *exists = rows.value(0, 0) == QLatin1String("t");
    return true;
}

// Order matters: the sequence comes before the triggers that call nextval on it, and each function
// before the triggers naming it. The statements have no IF NOT EXISTS, so on a server that has the
// tables the first CREATE fails; prepareServer checks CentralSchemaExists and upgrades instead. A
// BEFORE DELETE trigger returning NULL cancels the delete, and the UPDATE run in its place fires
// the stamp trigger, so a deleted row gets a new revision.
bool CreateCentralSchema(PgConnection& db, QString* error) {
    for (const char* statement : kSchema) {
        if (!db.exec(statement, {}, nullptr, error))
            return false;
    }
    return EnsureCentralUserTables(db, error);
}

// Every upgrade statement uses ADD COLUMN IF NOT EXISTS, so it can run again on a schema that
// already has the columns.
bool UpgradeCentralSchema(PgConnection& db, QString* error) {
    for (const char* statement : kUpgrade) {
        if (!db.exec(statement, {}, nullptr, error))
            return false;
    }
    return EnsureCentralUserTables(db, error);
}

// All local rows are read before any insert, so a failed read writes nothing. Each insert still
// passes through the stamp trigger, so every imported row gets its own revision and notification
// although its id is given.
bool ImportLocalSchedule(PgConnection& db, Database& local, const QString& zone,
                         CentralImport* counts, QString* error) {
    QList<QStringList> plans, holidays, rules;
    if (!localRows(local, QStringLiteral("tb_Plan"), kPlanColumns, {kPlanScheduleColumn}, &plans,
                   error) ||
        !localRows(local, QStringLiteral("tb_Holiday"), kHolidayColumns, {}, &holidays, error))
        return false;
    bool rulesPresent = false;
    if (const DbResult r = DayRuleTablePresent(local, &rulesPresent); !r) {
        *error = r.error();
        return false;
    }
    // Without tb_DayRule the import simply has no rules.
    if (rulesPresent &&
        !localRows(local, QStringLiteral("tb_DayRule"), kDayRuleColumns, {}, &rules, error))
        return false;

    for (const QStringList& p : plans) {
        // kPlanColumns, then the schedule (empty text for the regular one).
        if (!db.exec("INSERT INTO tpm_plan (id, zones, plantype, status, planname, playdate,"
                     " begintime, endtime, musicurl, limitbegindate, limitenddate, schedule)"
                     " VALUES ($1, ARRAY[$2], $3, $4, $5, $6, $7, $8, $9, $10, $11,"
                     " NULLIF($12, ''))",
                     QStringList{p[0], zone} + p.mid(1), nullptr, error))
            return false;
    }
    for (const QStringList& h : holidays) {
        // Holiday and day rule rows go in as read, their first value the id; neither table has a
        // zones column.
        if (!db.exec("INSERT INTO tpm_holiday (id, status, holidayname, begindate, enddate)"
                     " VALUES ($1, $2, $3, $4, $5)",
                     h, nullptr, error))
            return false;
    }
    for (const QStringList& r : rules) {
        if (!db.exec("INSERT INTO tpm_day_rule (id, status, rulename, ruletype, begindate,"
                     " enddate, weekday, schedule) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                     r, nullptr, error))
            return false;
    }
    // setval with false makes the next nextval return exactly the given value: after ids up to 40
    // were taken in, the next new plan gets 41, and an empty table starts at 1. Inserting explicit
    // ids does not move a bigserial sequence, so without this new rows would reuse imported ids.
    if (!advance(db,
                 "SELECT setval('tpm_plan_id_seq', (SELECT coalesce(max(id), 0) + 1 FROM "
                 "tpm_plan), false)",
                 error) ||
        !advance(db,
                 "SELECT setval('tpm_holiday_id_seq', (SELECT coalesce(max(id), 0) + 1 FROM "
                 "tpm_holiday), false)",
                 error) ||
        !advance(db,
                 "SELECT setval('tpm_day_rule_id_seq', (SELECT coalesce(max(id), 0) + 1 FROM "
                 "tpm_day_rule), false)",
                 error))
        return false;
    // The counts are filled only once every insert and sequence step has succeeded.
    counts->plans = int(plans.size());
    counts->holidays = int(holidays.size());
    counts->rules = int(rules.size());
    return true;
}
