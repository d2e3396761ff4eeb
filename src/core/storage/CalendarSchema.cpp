#include "core/storage/CalendarSchema.h"

#include "core/storage/SqliteHelper.h"

namespace {

const QString kRuleTable = QStringLiteral("tb_DayRule");

DbResult execute(const char* sql) {
    return ExecuteSQL(QString::fromLatin1(sql));
}

} // namespace

DbResult DayRuleTablePresent(bool* present) {
    return RecordExists(QStringLiteral("select name from sqlite_master where type='table' and "
                                       "name=?"),
                        {kRuleTable}, present);
}

DbResult PlanScheduleColumnPresent(bool* present) {
    QList<QStringList> columns;
    const DbResult result = QueryFields(QStringLiteral("pragma table_info(tb_Plan)"), {},
                                        {QStringLiteral("name")}, &columns);
    *present = false;
    for (const QStringList& column : columns)
        *present = *present ||
                   column.value(0).compare(QStringLiteral("Schedule"), Qt::CaseInsensitive) == 0;
    return result;
}

DbResult EnsureCalendarSchema() {
    bool table = false, column = false;
    if (DbResult r = DayRuleTablePresent(&table); !r)
        return r;
    if (DbResult r = PlanScheduleColumnPresent(&column); !r)
        return r;
    if (table && column)
        return {};
    // Inside a caller's transaction the statements join it; otherwise they make one of their
    // own, so that another program adding the same at the same time finds them done.
    const bool own = !TransactionOpen();
    if (own) {
        if (DbResult r = execute("BEGIN IMMEDIATE;"); !r)
            return r;
        // Looked at again under the write lock.
        DayRuleTablePresent(&table);
        PlanScheduleColumnPresent(&column);
    }
    DbResult result;
    if (!column)
        result = execute("ALTER TABLE tb_Plan ADD COLUMN Schedule TEXT;");
    if (result && !table)
        result = execute("CREATE TABLE tb_DayRule ("
                         " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " Status TEXT, RuleName TEXT, RuleType TEXT, BeginDate TEXT,"
                         " EndDate TEXT, Weekday TEXT, Schedule TEXT);");
    if (own) {
        const DbResult ended = execute(result ? "COMMIT;" : "ROLLBACK;");
        if (result && !ended)
            return ended;
    }
    return result;
}
