#pragma once

#include "core/model/PlanValues.h"
#include "core/storage/DbResult.h"

#include <QString>

class Database;

// Every statement of the day-rule commands and editor. The table is added with the first rule
// stored; before that, a file has no rules and the commands that change rows change none.
class DayRuleStore {
public:
    // Whether a stored rule, of any status, has exactly this name.
    static DbResult RuleExists(Database& db, const QString& name, bool* exists);
    static DbResult RuleIdExists(Database& db, qint64 id, bool* exists);
    // Inserts the rule with its own status (enabled when Unknown).
    static DbResult AddRule(Database& db, const DayRule& rule);
    // Rewrites rule `rule.id`; its status stays.
    static DbResult ModifyRule(Database& db, const DayRule& rule);
    static DbResult DeleteRule(Database& db, qint64 id);
    static DbResult SetRuleStatus(Database& db, qint64 id, Status status);
    static DbResult SetAllRulesStatus(Database& db, Status status);
    static DbResult DeleteAllRules(Database& db);
};
