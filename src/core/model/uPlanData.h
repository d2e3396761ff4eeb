#pragma once

#include "core/model/PlanValues.h"

#include <QString>

class TVirtualTreeAdapter;

// The columns of the lists and the texts they show; the texts of the values come from the one
// mapping in StoredText.

// Plan row columns (the four plan lists and the playing queue).
enum PlanCell {
    kPlanCellNo = 0,
    kPlanCellId,
    kPlanCellType,
    kPlanCellStatus,
    kPlanCellName,
    kPlanCellPlayDate,
    kPlanCellBegin,
    kPlanCellEnd,
    kPlanCellMusic,
    kPlanCellLimitBegin,
    kPlanCellLimitEnd,
    kPlanCellLimitRange,
    kPlanCellSchedule,
};

// Holiday row columns.
enum HolidayCell {
    kHolidayCellNo = 0,
    kHolidayCellId,
    kHolidayCellStatus,
    kHolidayCellName,
    kHolidayCellBegin,
    kHolidayCellEnd,
};

// Day rule row columns.
enum DayRuleCell {
    kRuleCellNo = 0,
    kRuleCellId,
    kRuleCellStatus,
    kRuleCellName,
    kRuleCellKind,
    kRuleCellBegin,
    kRuleCellEnd,
    kRuleCellEffect,
};

// Log row columns.
enum LogCell {
    kLogCellNo = 0,
    kLogCellId,
    kLogCellCreated,
    kLogCellType,
    kLogCellStatus,
    kLogCellName,
    kLogCellPlayDate,
    kLogCellBegin,
    kLogCellEnd,
    kLogCellMusic,
    kLogCellLimitBegin,
    kLogCellLimitEnd,
    kLogCellLimitRange,
};

// The shown text of a column.
QString PlanCellText(const Plan& plan, int number, int col);
QString QueueCellText(const QueueEntry& entry, int number, int col);
QString HolidayCellText(const Holiday& holiday, int number, int col);
QString LogCellText(const LogEntry& entry, int number, int col);
QString DayRuleCellText(const DayRule& rule, int number, int col);

// The column layouts of the plan row (plan lists and the playing queue), the log row and the
// holiday row.
void SetupPlanColumns(TVirtualTreeAdapter& list);
void SetupLogColumns(TVirtualTreeAdapter& list);
void SetupHolidayColumns(TVirtualTreeAdapter& list);
void SetupDayRuleColumns(TVirtualTreeAdapter& list);
