#pragma once

#include "core/model/AuditTrail.h"
#include "core/model/CentralSchedule.h"
#include "core/model/EditOutcome.h"
#include "core/model/PlanValues.h"
#include "core/model/PlanZones.h"

#include <QString>

struct PlanLists;
class Reporter;

// The one way plans and holidays are changed, whatever front end asks: the editors' checks and
// texts, the name check, the statement, and the reload of the list it changed. Failures of the
// database are shown through the prompter; the outcome's message is for the caller to show.
// Every change that goes through writes one row of the audit trail, naming the actor. On a
// player of a central schedule the change is made on the central server (see ScheduleEdit).
class PlanEditing {
public:
    PlanEditing(PlanLists& lists, Actor actor, Reporter& reporter)
        : m_lists(lists), m_actor(std::move(actor)), m_reporter(reporter) {}

    // The editors' checks on a plan, in the order of their inputs; an outcome that is ok when
    // the plan may be stored.
    static EditOutcome Check(const Plan& plan);
    static EditOutcome Check(const Holiday& holiday);
    // The zones a player's editor chose for a plan: at least one.
    static EditOutcome Check(const PlanZones& zones);

    // Adds the plan, enabled, unless a plan of its kind has its name already. zones: on a
    // player, the zones it rings in (none: this player's zone); unused on a single machine.
    EditOutcome AddPlan(const Plan& plan, const std::optional<PlanZones>& zones = std::nullopt);
    // Rewrites plan `plan.id`; its kind and status stay. zones: on a player, the zones it rings
    // in from now on (none: they stay); zones without this player's take the plan out of its
    // copy.
    EditOutcome ModifyPlan(const Plan& plan, const std::optional<PlanZones>& zones = std::nullopt);
    // One plan or all plans of a kind; false when the command did not go through.
    bool DeletePlan(PlanKind kind, qint64 id);
    bool SetPlanStatus(PlanKind kind, qint64 id, Status status);
    bool SetAllPlansStatus(PlanKind kind, Status status);
    bool DeleteAllPlans(PlanKind kind);

    EditOutcome AddHoliday(const Holiday& holiday);
    EditOutcome ModifyHoliday(const Holiday& holiday);
    bool DeleteHoliday(qint64 id);
    bool SetHolidayStatus(qint64 id, Status status);
    bool SetAllHolidaysStatus(Status status);
    bool DeleteAllHolidays();

    // A name as the messages show it: every single quote removed.
    static QString WithoutQuotes(const QString& text);

private:
    void reload(PlanKind kind);
    void reloadHolidays();

    // The change through the central server when this program follows one, else `change`.
    DbResult audited(const QString& action, const AuditedRows& rows, const ScheduleChange& central,
                     const std::function<DbResult()>& change, bool adding = false) const;

    PlanLists& m_lists;
    Actor m_actor;
    Reporter& m_reporter;
};
