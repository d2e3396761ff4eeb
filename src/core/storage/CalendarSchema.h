#pragma once

#include "core/storage/DbResult.h"

class Database;

// The school calendar's part of the database: the day rules (tb_DayRule) and the schedule of
// each plan (tb_Plan.Schedule). A file from before has neither; they are added the first time
// something of the calendar is stored, so until then the file stays as it was, and a file with
// them still opens in a program that knows nothing of them.

// Whether the file has the day-rule table.
DbResult DayRuleTablePresent(Database& db, bool* present);
// Whether tb_Plan has its Schedule column.
DbResult PlanScheduleColumnPresent(Database& db, bool* present);
// Adds what is missing, in one transaction; nothing when both are there.
DbResult EnsureCalendarSchema(Database& db);
