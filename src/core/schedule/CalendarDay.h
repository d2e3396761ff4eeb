#pragma once

#include "core/schedule/DayRules.h"

#include <QStringList>

// What a date's cell of the school calendar (校历) shows, whatever front end draws it.
enum class CalendarCellKind { Regular, Holiday, MakeUp, Special };

// The kind of the cell: the holiday first (it holds), then a make-up day, then a special
// schedule.
CalendarCellKind CalendarKindOf(const DayKind& day);
// The cell's lines below the day number: "节假日" and its name (with "节假日优先" over a rule),
// "调休" and "按周一", the special schedule's name, or "常规".
QStringList CalendarKindLines(const DayKind& day);
