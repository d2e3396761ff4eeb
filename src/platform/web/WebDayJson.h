#pragma once

#include "core/model/PlanValues.h"

#include <QJsonObject>

// Holidays and day rules as the page's editors send them and fill their inputs from: id (text),
// name, begin and end (yyyy-MM-dd); a rule also kind ("makeUp" or "special"), weekday (1 Monday
// ... 7 Sunday) and schedule. A field that does not read is left invalid or empty, for the
// editors' checks to name.
Holiday HolidayFromJson(const QJsonObject& json);
QJsonObject HolidayToJson(const Holiday& holiday);
DayRule DayRuleFromJson(const QJsonObject& json);
QJsonObject DayRuleToJson(const DayRule& rule);
