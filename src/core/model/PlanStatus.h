#pragma once

#include "core/model/PlanValues.h"

class Database;

class PlanTable;

// Writes one plan's status into tb_Plan and, when the statement succeeds, reloads that kind's
// plan list (at the end of the tick when a write batch is open). Every failure is shown to the
// user and gives false.
bool SetPlanStatus(Database& db, PlanKind kind, PlanTable& list, Status status, qint64 id);
