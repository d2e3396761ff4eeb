#pragma once

#include "core/storage/SqliteHelper.h"

#include <QString>

// The values of a plan that the editors write (kind and status are given apart).
struct PlanValues {
    QString planName, playDate, beginTime, endTime, musicUrl, limitBeginDate, limitEndDate;
};

// The values of a holiday period that its editor writes.
struct HolidayValues {
    QString holidayName, beginDate, endDate;
};

// Every statement of the plan and holiday commands and editors: exists, add, modify, delete,
// set status, set all, delete all. Each runs one statement with bound values and returns its
// outcome; reloading a list and telling the user are the caller's part. Row IDs come as the
// list's ID cell and refuse the command when they are not whole numbers.
class PlanStore {
public:
    // Whether a stored plan of the kind, of any status, has exactly this name.
    static DbResult PlanExists(const QString& planType, const QString& planName, bool* exists);
    // Inserts an enabled plan of the kind.
    static DbResult AddPlan(const QString& planType, const PlanValues& plan);
    // Rewrites plan `id` from the values; its kind and status stay.
    static DbResult ModifyPlan(const QString& id, const PlanValues& plan);
    static DbResult DeletePlan(const QString& planType, const QString& id);
    static DbResult SetPlanStatus(const QString& id, const QString& status);
    static DbResult SetAllPlansStatus(const QString& planType, const QString& status);
    static DbResult DeleteAllPlans(const QString& planType);

    // Whether a stored period, of any status, has exactly this name.
    static DbResult HolidayExists(const QString& holidayName, bool* exists);
    // Inserts an enabled period.
    static DbResult AddHoliday(const HolidayValues& holiday);
    // Rewrites period `id` from the values; its status stays.
    static DbResult ModifyHoliday(const QString& id, const HolidayValues& holiday);
    static DbResult DeleteHoliday(const QString& id);
    static DbResult SetHolidayStatus(const QString& id, const QString& status);
    static DbResult SetAllHolidaysStatus(const QString& status);
    static DbResult DeleteAllHolidays();
};
