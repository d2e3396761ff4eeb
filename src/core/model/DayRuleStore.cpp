#include "core/model/DayRuleStore.h"

#include "core/model/StoredText.h"
#include "core/storage/CalendarSchema.h"
#include "core/storage/SqliteHelper.h"

namespace {

// Runs a statement on the rule table; without the table there are no rows to change.
DbResult onRules(const QString& sql, const SqlParams& params = {}) {
    bool present = false;
    if (DbResult r = DayRuleTablePresent(&present); !r || !present)
        return r;
    return ExecuteSQL(sql, params);
}

DbResult ruleQuery(const QString& sql, const SqlParams& params, bool* exists) {
    bool present = false;
    *exists = false;
    if (DbResult r = DayRuleTablePresent(&present); !r || !present)
        return r;
    return RecordExists(sql, params, exists);
}

} // namespace

DbResult DayRuleStore::RuleExists(const QString& name, bool* exists) {
    return ruleQuery(QStringLiteral("select ID from tb_DayRule where RuleName =?"), {name}, exists);
}

DbResult DayRuleStore::RuleIdExists(qint64 id, bool* exists) {
    return ruleQuery(QStringLiteral("select ID from tb_DayRule where ID =?"), {id}, exists);
}

DbResult DayRuleStore::AddRule(const DayRule& rule) {
    if (DbResult r = EnsureCalendarSchema(); !r)
        return r;
    DayRule stored = rule;
    if (stored.status == Status::Unknown)
        stored.status = Status::Enabled;
    SqlParams params;
    for (const QString& field : DayRuleFields(stored))
        params << field;
    return InsertSQL(QStringLiteral("insert into tb_DayRule (Status, RuleName, RuleType, "
                                    "BeginDate, EndDate, Weekday, Schedule) values "
                                    "(?,?,?,?,?,?,?)"),
                     params);
}

DbResult DayRuleStore::ModifyRule(const DayRule& rule) {
    if (DbResult refused = TakeRowId(rule.id); !refused)
        return refused;
    const QStringList fields = DayRuleFields(rule);
    return onRules(QStringLiteral("update tb_DayRule set RuleName =?, RuleType =?, BeginDate =?, "
                                  "EndDate =?, Weekday =?, Schedule =? where ID =?"),
                   {fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], rule.id});
}

DbResult DayRuleStore::DeleteRule(qint64 id) {
    if (DbResult refused = TakeRowId(id); !refused)
        return refused;
    return onRules(QStringLiteral("delete from tb_DayRule where ID =?"), {id});
}

DbResult DayRuleStore::SetRuleStatus(qint64 id, Status status) {
    if (DbResult refused = TakeRowId(id); !refused)
        return refused;
    return onRules(QStringLiteral("update tb_DayRule set Status =? where ID =?"),
                   {StatusText(status), id});
}

DbResult DayRuleStore::SetAllRulesStatus(Status status) {
    return onRules(QStringLiteral("update tb_DayRule set Status =?"), {StatusText(status)});
}

DbResult DayRuleStore::DeleteAllRules() {
    return onRules(QStringLiteral("delete from tb_DayRule"));
}
