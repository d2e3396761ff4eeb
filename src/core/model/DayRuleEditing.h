#pragma once

#include "core/model/AuditTrail.h"
#include "core/model/CentralSchedule.h"
#include "core/model/EditOutcome.h"
#include "core/model/PlanValues.h"

struct PlanLists;
class Reporter;

// The one way day rules are changed, whatever front end asks: the editor's checks and texts,
// the name check, the statement and the reload of the rule list. Failures of the database are
// shown through the prompter; the outcome's message is for the caller to show. Every change
// that goes through writes one row of the audit trail, naming the actor. On a player of a
// central schedule the change is made on the central server (see ScheduleEdit).
class DayRuleEditing {
public:
    DayRuleEditing(PlanLists& lists, Actor actor, Reporter& reporter)
        : m_lists(lists), m_actor(std::move(actor)), m_reporter(reporter) {}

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

    // The change through the central server when this program follows one, else `change`.
    DbResult audited(const QString& action, const QString& where, const SqlParams& params,
                     const ScheduleChange& central, const std::function<DbResult()>& change,
                     bool adding = false) const;

    PlanLists& m_lists;
    Actor m_actor;
    Reporter& m_reporter;
};
