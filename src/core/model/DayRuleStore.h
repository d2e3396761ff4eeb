#pragma once

#include "core/model/PlanValues.h"
#include "core/storage/DbResult.h"

#include <QString>

// Every statement of the day-rule commands and editor. The table is added with the first rule
// stored; before that, a file has no rules and the commands that change rows change none.
class DayRuleStore {
public:
    // Whether a stored rule, of any status, has exactly this name.
    static DbResult RuleExists(const QString& name, bool* exists);
    static DbResult RuleIdExists(qint64 id, bool* exists);
    // Inserts the rule with its own status (enabled when Unknown).
    static DbResult AddRule(const DayRule& rule);
    // Rewrites rule `rule.id`; its status stays.
    static DbResult ModifyRule(const DayRule& rule);
    static DbResult DeleteRule(qint64 id);
    static DbResult SetRuleStatus(qint64 id, Status status);
    static DbResult SetAllRulesStatus(Status status);
    static DbResult DeleteAllRules();
};
