#pragma once

#include "core/model/PlanValues.h"

class Database;

class PlanTable;
class Reporter;

// Writes one plan's status into tb_Plan and, when the statement succeeds, reloads that kind's
// plan list (at the end of the tick when a write batch is open). Every failure is shown
// through the reporter and gives false.
bool SetPlanStatus(Database& db, Reporter& reporter, PlanKind kind, PlanTable& list, Status status,
                   qint64 id);

// Reloads one kind's plan list; a failed read is shown through the reporter (the list keeps
// its rows) and gives false.
bool ReloadPlanList(Database& db, Reporter& reporter, PlanTable& list, PlanKind kind);
