/*
 * Carries out each change of the day rules for any front end. Check validates the input, and
 * AddRule also refuses a name that is already taken. Every change goes through audited, which
 * gives ScheduleEdit both a central ScheduleChange and a local DayRuleStore call, so the same
 * request works whether or not a central schedule is followed. After a change goes through, reload
 * refills the shared rule list. Database failures go to the reporter, while refusals and central
 * errors come back as the EditOutcome's message.
 */
#include "core/model/DayRuleEditing.h"

#include "core/messages/Reporter.h"
#include "core/model/DayRuleStore.h"
#include "core/model/ShowFailure.h"
#include "core/model/uPlanLists.h"
#include "core/storage/Database.h"

namespace {

// Makes a refusal from a UTF-16 literal and names the input the editor should correct.
EditOutcome refused(const char16_t* text, EditField field) {
    return {false, QString::fromUtf16(text), field};
}

// Passes the result to ShowDbFailure and returns whether it succeeded, so that a caller can report
// and branch in one expression.
bool shown(Reporter& reporter, const DbResult& result) {
    ShowDbFailure(reporter, result);
    return result.ok();
}

// These are the where-clauses of the audited rows: one rule by its id, or every rule, since "1" is
// true for each row.
const QString kById = QStringLiteral("ID =?");
const QString kAll = QStringLiteral("1");

// Fills only the fields a rule change names: the table, the action, the row id for Modify, Delete
// and SetStatus, and the status for the status actions. The caller sets the rule itself.
ScheduleChange ruleChange(ScheduleAction action, qint64 id = 0, Status status = Status::Enabled) {
    ScheduleChange c;
    c.table = ScheduleTable::DayRules;
    c.action = action;
    c.id = id;
    c.status = status;
    return c;
}

} // namespace

DbResult DayRuleEditing::audited(const QString& action, const QString& where,
                                 const SqlParams& params, const ScheduleChange& central,
                                 const std::function<DbResult()>& change, bool adding) const {
    // The audited rows always come from tb_DayRule with the default "*" columns, so every column
    // of a rule is recorded.
    return ScheduleEdit(m_lists.db(), m_actor, action,
                        {QStringLiteral("tb_DayRule"), where, params}, central, change, adding);
}

// The checks run in order and stop at the first failure, so a rule with a blank name and reversed
// dates is refused for the name. Equal begin and end dates pass. A weekday from 1 to 7 is required
// only for a make-up workday, and a schedule name only for a special schedule.
EditOutcome DayRuleEditing::Check(const DayRule& rule) {
    if (rule.name.trimmed().isEmpty())
        return refused(u"提示: 请填写规则名称！", EditField::Name);
    if (!rule.begin.isValid() || !rule.end.isValid() || rule.end < rule.begin)
        return refused(u"提示: 【结束日期】不能小于【开始日期】！", EditField::Dates);
    if (rule.kind == DayRuleKind::MakeUpWorkday && (rule.weekday < 1 || rule.weekday > 7))
        return refused(u"提示: 请选择按周几上课！", EditField::Rule);
    if (rule.kind == DayRuleKind::SpecialSchedule && rule.schedule.trimmed().isEmpty())
        return refused(u"提示: 请选择常规以外的作息方案！", EditField::Rule);
    return {true, {}, EditField::None};
}

void DayRuleEditing::reload() {
    // A failed reload is reported but does not undo the change that came before it.
    if (QString error; !GetDayRuleList(m_lists.db(), m_lists.rules, &error))
        m_reporter.error(error);
}

EditOutcome DayRuleEditing::AddRule(const DayRule& rule) {
    if (EditOutcome checked = Check(rule); !checked.ok)
        return checked;
    // The name is looked up in the local table before the change is made, whatever the status of
    // the existing rule.
    bool exists = false;
    if (const DbResult result = DayRuleStore::RuleExists(m_lists.db(), rule.name, &exists);
        !result) {
        ShowDbFailure(m_reporter, result);
        return {};
    }
    if (exists)
        return {false, QStringLiteral("此规则名称已存在: ") + rule.name, EditField::Name};
    // The rule is stored enabled, whatever status the caller gave.
    DayRule enabled = rule;
    enabled.status = Status::Enabled;
    ScheduleChange add = ruleChange(ScheduleAction::Add);
    add.rule = enabled;
    // adding is true, so the audit row has no before state and records the inserted row as its
    // after state.
    if (const DbResult added = audited(
            QStringLiteral("添加规则"), {}, {}, add,
            [&] { return DayRuleStore::AddRule(m_lists.db(), enabled); }, true);
        !added) {
        // A central failure carries its own text and is returned rather than shown. Nothing was
        // written, so the list is not reloaded.
        if (added.kind() == DbResult::Kind::Central)
            return {false, added.error(), EditField::None};
        ShowDbFailure(m_reporter, added);
        return {false, QStringLiteral("添加失败！"), EditField::None};
    }
    reload();
    return {true, QStringLiteral("添加成功！"), EditField::None};
}

EditOutcome DayRuleEditing::ModifyRule(const DayRule& rule) {
    if (EditOutcome checked = Check(rule); !checked.ok)
        return checked;
    ScheduleChange modify = ruleChange(ScheduleAction::Modify, rule.id);
    modify.rule = rule;
    bool exists = false;
    // ModifiedOutcome runs the RuleIdExists lookup after the statement and then reads exists by
    // reference, so a rule deleted meanwhile comes back as a failure rather than a success.
    return ModifiedOutcome(
        m_reporter,
        audited(QStringLiteral("修改规则"), kById, {rule.id}, modify,
                [&] { return DayRuleStore::ModifyRule(m_lists.db(), rule); }),
        [&] { return DayRuleStore::RuleIdExists(m_lists.db(), rule.id, &exists); }, exists,
        [this] { reload(); });
}

bool DayRuleEditing::DeleteRule(qint64 id) {
    const DbResult result =
        audited(QStringLiteral("删除规则"), kById, {id}, ruleChange(ScheduleAction::Delete, id),
                [&] { return DayRuleStore::DeleteRule(m_lists.db(), id); });
    ShowDbFailure(m_reporter, result);
    // A BadRowId result means the id was refused before any statement ran, so the list is left as
    // it is. Any other failure still reloads the list.
    if (result.kind() != DbResult::Kind::BadRowId)
        reload();
    return result.ok();
}

bool DayRuleEditing::SetRuleStatus(qint64 id, Status status) {
    if (!shown(m_reporter, audited(QStringLiteral("设置规则状态"), kById, {id},
                                   ruleChange(ScheduleAction::SetStatus, id, status), [&] {
                                       return DayRuleStore::SetRuleStatus(m_lists.db(), id, status);
                                   })))
        return false;
    reload();
    return true;
}

bool DayRuleEditing::SetAllRulesStatus(Status status) {
    if (!shown(m_reporter, audited(QStringLiteral("设置全部规则状态"), kAll, {},
                                   ruleChange(ScheduleAction::SetAllStatus, 0, status), [&] {
                                       return DayRuleStore::SetAllRulesStatus(m_lists.db(), status);
                                   })))
        return false;
    reload();
    return true;
}

bool DayRuleEditing::DeleteAllRules() {
    // The list is reloaded even when the delete fails, so it shows whatever the table now holds.
    const bool ok = shown(m_reporter, audited(QStringLiteral("删除全部规则"), kAll, {},
                                              ruleChange(ScheduleAction::DeleteAll), [this] {
                                                  return DayRuleStore::DeleteAllRules(m_lists.db());
                                              }));
    reload();
    return ok;
}
