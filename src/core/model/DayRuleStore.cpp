/*
 * Runs the SQL statements on tb_DayRule behind the day-rule editing. Lookups and changes first
 * check whether the table exists. When it does not, they succeed with nothing found or changed.
 * Only AddRule creates the calendar schema, so the first stored rule brings the table into being.
 * Statements on one row refuse a bad id through TakeRowId before the database is touched.
 */
#include "core/model/DayRuleStore.h"

#include "core/model/StoredText.h"
#include "core/storage/CalendarSchema.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

namespace {

// Runs a statement on the rule table; without the table there are no rows to change.
DbResult onRules(Database& db, const QString& sql, const SqlParams& params = {}) {
    bool present = false;
    // When the table is absent, r is the successful presence check, so a change on a file without
    // rules succeeds and changes nothing.
    if (DbResult r = DayRuleTablePresent(db, &present); !r || !present)
        return r;
    return db.execute(sql, params);
}

DbResult ruleQuery(Database& db, const QString& sql, const SqlParams& params, bool* exists) {
    bool present = false;
    *exists = false;
    // exists was set to false first, so a lookup on a file without rules reports nothing found.
    if (DbResult r = DayRuleTablePresent(db, &present); !r || !present)
        return r;
    return db.exists(sql, params, exists);
}

} // namespace

DbResult DayRuleStore::RuleExists(Database& db, const QString& name, bool* exists) {
    return ruleQuery(db, QStringLiteral("select ID from tb_DayRule where RuleName =?"), {name},
                     exists);
}

DbResult DayRuleStore::RuleIdExists(Database& db, qint64 id, bool* exists) {
    return ruleQuery(db, QStringLiteral("select ID from tb_DayRule where ID =?"), {id}, exists);
}

DbResult DayRuleStore::AddRule(Database& db, const DayRule& rule) {
    // Creating the schema here is what lets the very first rule be stored.
    if (DbResult r = EnsureCalendarSchema(db); !r)
        return r;
    DayRule stored = rule;
    // Unknown becomes Enabled; any other status is stored as the caller gave it.
    if (stored.status == Status::Unknown)
        stored.status = Status::Enabled;
    SqlParams params;
    // DayRuleFields gives the texts in the order of the insert's columns, Status first. The seven
    // values therefore bind to the seven placeholders in order.
    for (const QString& field : DayRuleFields(stored))
        params << field;
    return db.execute(QStringLiteral("insert into tb_DayRule (Status, RuleName, RuleType, "
                                     "BeginDate, EndDate, Weekday, Schedule) values "
                                     "(?,?,?,?,?,?,?)"),
                      params);
}

DbResult DayRuleStore::ModifyRule(Database& db, const DayRule& rule) {
    if (DbResult refused = TakeRowId(rule.id); !refused)
        return refused;
    const QStringList fields = DayRuleFields(rule);
    // fields[0] is the status and is left out, so a modify keeps the stored status. The six other
    // fields and the id fill the seven placeholders.
    return onRules(db,
                   QStringLiteral("update tb_DayRule set RuleName =?, RuleType =?, BeginDate =?, "
                                  "EndDate =?, Weekday =?, Schedule =? where ID =?"),
                   {fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], rule.id});
}

DbResult DayRuleStore::DeleteRule(Database& db, qint64 id) {
    if (DbResult refused = TakeRowId(id); !refused)
        return refused;
    return onRules(db, QStringLiteral("delete from tb_DayRule where ID =?"), {id});
}

DbResult DayRuleStore::SetRuleStatus(Database& db, qint64 id, Status status) {
    if (DbResult refused = TakeRowId(id); !refused)
        return refused;
    return onRules(db, QStringLiteral("update tb_DayRule set Status =? where ID =?"),
                   {StatusText(status), id});
}

DbResult DayRuleStore::SetAllRulesStatus(Database& db, Status status) {
    // There is no where-clause, so every rule gets the status.
    return onRules(db, QStringLiteral("update tb_DayRule set Status =?"), {StatusText(status)});
}

DbResult DayRuleStore::DeleteAllRules(Database& db) {
    return onRules(db, QStringLiteral("delete from tb_DayRule"));
}
