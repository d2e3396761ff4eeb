#pragma once

#include <QList>

// The column widths of the window's lists, in pixels, one for each column of the layouts that
// uPlanData sets up (same order): the plan lists and the playing queue, the run log, the
// holidays, the day rules.
QList<int> PlanColumnWidths();
QList<int> LogColumnWidths();
QList<int> HolidayColumnWidths();
QList<int> DayRuleColumnWidths();
