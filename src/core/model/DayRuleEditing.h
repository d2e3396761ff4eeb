#pragma once

#include "core/model/EditOutcome.h"
#include "core/model/PlanValues.h"

struct PlanLists;

// The one way day rules are changed, whatever front end asks: the editor's checks and texts,
// the name check, the statement and the reload of the rule list. Failures of the database are
// shown through the prompter; the outcome's message is for the caller to show.
class DayRuleEditing {
public:
    explicit DayRuleEditing(PlanLists& lists) : m_lists(lists) {}

    static EditOutcome Check(const DayRule& rule);

    // Adds the rule, enabled, unless a rule has its name already.
    EditOutcome AddRule(const DayRule& rule);
    // Rewrites rule `rule.id`; its status stays.
    EditOutcome ModifyRule(const DayRule& rule);
    bool DeleteRule(qint64 id);
    bool SetRuleStatus(qint64 id, Status status);
    bool SetAllRulesStatus(Status status);
    bool DeleteAllRules();

private:
    void reload();

    PlanLists& m_lists;
};
