#pragma once

#include "core/model/PlanValues.h"

#include <QDate>

class HolidayTable;

// Recurring plans only: no limit dates, or both limit dates valid and the day between them
// (inclusive).
bool PassesLimit(const Plan& plan, const QDate& day);

// The play-date rule of the plan's kind alone (one-time date, weekday, day of the month),
// without status or limit dates.
bool MatchesPlayDate(const Plan& plan, const QDate& day);

// The first enabled holiday period of the list that contains the day (both ends included), as
// its row; -1 when none does. Periods whose dates did not read as dates are ignored.
int HolidayRowOn(const HolidayTable& holidays, const QDate& day);
