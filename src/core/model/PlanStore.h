#pragma once

#include "core/model/PlanValues.h"
#include "core/storage/SqliteHelper.h"

#include <QString>

class Database;

// Every statement of the plan and holiday commands and editors: exists, add, modify, delete,
// set status, set all, delete all. Each runs one statement with bound values and returns its
// outcome; reloading a list and telling the user are the caller's part. A row ID that no stored
// row can have (0 or less) refuses the command.
class PlanStore {
public:
    // Whether a stored plan of the kind, of any status, has exactly this name.
    static DbResult PlanExists(Database& db, PlanKind kind, const QString& planName, bool* exists);
    // Whether a stored plan of the kind has this row ID.
    static DbResult PlanIdExists(Database& db, PlanKind kind, qint64 id, bool* exists);
    // Inserts the plan, enabled, as a plan of its kind (its id and status are not used).
    static DbResult AddPlan(Database& db, const Plan& plan);
    // Rewrites plan `plan.id` of the plan's kind; its kind and status stay.
    static DbResult ModifyPlan(Database& db, const Plan& plan);
    static DbResult DeletePlan(Database& db, PlanKind kind, qint64 id);
    static DbResult SetPlanStatus(Database& db, qint64 id, Status status);
    static DbResult SetAllPlansStatus(Database& db, PlanKind kind, Status status);
    static DbResult DeleteAllPlans(Database& db, PlanKind kind);

    // Whether a stored period, of any status, has exactly this name.
    static DbResult HolidayExists(Database& db, const QString& holidayName, bool* exists);
    // Whether a stored period has this row ID.
    static DbResult HolidayIdExists(Database& db, qint64 id, bool* exists);
    // Inserts an enabled period.
    static DbResult AddHoliday(Database& db, const Holiday& holiday);
    // Rewrites period `holiday.id`; its status stays.
    static DbResult ModifyHoliday(Database& db, const Holiday& holiday);
    static DbResult DeleteHoliday(Database& db, qint64 id);
    static DbResult SetHolidayStatus(Database& db, qint64 id, Status status);
    static DbResult SetAllHolidaysStatus(Database& db, Status status);
    static DbResult DeleteAllHolidays(Database& db);
};
