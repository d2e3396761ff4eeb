#pragma once

#include "core/model/uPlanData.h"

#include <QDate>
#include <QString>

class TVirtualTreeAdapter;

// The four plan lists, in the order a scheduler pass walks them.
enum class PlanKind { Once, Day, Week, Month };

// The kind of a plan-type text; false for an unknown text.
bool PlanKindOf(const QString& planType, PlanKind* kind);

// A limit or holiday date; invalid for anything but a "yyyy-MM-dd" text.
QDate ParseDateText(const QString& text);

// Recurring plans only: "无限制", or both limit dates valid and the day between them
// (inclusive).
bool PassesLimit(const QString& limitBegin, const QString& limitEnd, const QDate& day);
inline bool PassesLimit(const PlanRow& plan, const QDate& day) {
    return PassesLimit(plan.limitBeginDate, plan.limitEndDate, day);
}

// The play-date rule of the kind alone (one-time date, weekday, day of the month), without
// status or limit dates. dayText is the day as "yyyy-MM-dd" (used by one-time plans only).
bool MatchesPlayDate(PlanKind kind, const QString& playDate, const QDate& day,
                     const QString& dayText);

// The plan-type text of a kind.
const QString& PlanTypeText(PlanKind kind);

// Whether an enabled plan of a kind is due on a day, holidays aside: status "已启用", the
// play-date rule, and for recurring plans the limit dates.
bool IsPlanDue(PlanKind kind, const PlanRow& plan, const QDate& day, const QString& dayText);

// The first enabled holiday period of the list that contains the day (both ends included), as
// its row; -1 when none does. Rows whose dates are not valid date texts are ignored.
int HolidayRowOn(const TVirtualTreeAdapter& holidays, const QDate& day);
