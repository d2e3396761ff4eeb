/*
 * Adds the calendar's day-rule table and tb_Plan's Schedule column to a database that lacks them.
 * The two checks read sqlite_master and tb_Plan's column list. EnsureCalendarSchema runs both
 * checks and returns at once when both parts are present. Otherwise it adds only what is missing,
 * inside its own immediate transaction unless the caller already has one open.
 */
#include "core/storage/CalendarSchema.h"

#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

namespace {

const QString kRuleTable = QStringLiteral("tb_DayRule");

DbResult execute(Database& db, const char* sql) {
    return db.execute(QString::fromLatin1(sql));
}

} // namespace

DbResult DayRuleTablePresent(Database& db, bool* present) {
    return db.exists(QStringLiteral("select name from sqlite_master where type='table' and "
                                    "name=?"),
                     {kRuleTable}, present);
}

DbResult PlanScheduleColumnPresent(Database& db, bool* present) {
    QList<QStringList> columns;
    const DbResult result = db.queryFields(QStringLiteral("pragma table_info(tb_Plan)"), {},
                                           {QStringLiteral("name")}, &columns);
    *present = false;
    // Names compare case-insensitively, as SQLite's do. When the query fails, *present stays false
    // and the failure is still returned.
    for (const QStringList& column : columns)
        *present = *present ||
                   column.value(0).compare(QStringLiteral("Schedule"), Qt::CaseInsensitive) == 0;
    return result;
}

DbResult EnsureCalendarSchema(Database& db) {
    bool table = false, column = false;
    if (DbResult r = DayRuleTablePresent(db, &table); !r)
        return r;
    if (DbResult r = PlanScheduleColumnPresent(db, &column); !r)
        return r;
    if (table && column)
        return {};
    // Inside a caller's transaction the statements join it; otherwise they make one of their
    // own, so that another program adding the same at the same time finds them done.
    const bool own = !db.transactionOpen();
    if (own) {
        if (DbResult r = execute(db, "BEGIN IMMEDIATE;"); !r)
            return r;
        // Looked at again under the write lock.
        DayRuleTablePresent(db, &table);
        PlanScheduleColumnPresent(db, &column);
    }
    DbResult result;
    if (!column)
        result = execute(db, "ALTER TABLE tb_Plan ADD COLUMN Schedule TEXT;");
    // The table is created only if the column step succeeded or was not needed.
    if (result && !table)
        result = execute(db, "CREATE TABLE tb_DayRule ("
                             " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                             " Status TEXT, RuleName TEXT, RuleType TEXT, BeginDate TEXT,"
                             " EndDate TEXT, Weekday TEXT, Schedule TEXT);");
    if (own) {
        // A failed step rolls back both changes. If the work succeeded but COMMIT failed, that
        // failure is returned; a failing ROLLBACK is not reported, so the caller sees the step's
        // own failure.
        const DbResult ended = execute(db, result ? "COMMIT;" : "ROLLBACK;");
        if (result && !ended)
            return ended;
    }
    return result;
}
