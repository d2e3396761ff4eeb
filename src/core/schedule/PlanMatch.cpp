#include "core/schedule/PlanMatch.h"

#include "core/model/uVirtualTreeHelper.h"

bool PlanKindOf(const QString& planType, PlanKind* kind) {
    static const QString* const types[] = {&kPlanTypeOnce, &kPlanTypeDay, &kPlanTypeWeek,
                                           &kPlanTypeMonth};
    for (int i = 0; i < 4; ++i) {
        if (planType == *types[i]) {
            *kind = static_cast<PlanKind>(i);
            return true;
        }
    }
    return false;
}

QDate ParseDateText(const QString& text) {
    return QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
}

const QString& PlanTypeText(PlanKind kind) {
    switch (kind) {
    case PlanKind::Once:
        return kPlanTypeOnce;
    case PlanKind::Day:
        return kPlanTypeDay;
    case PlanKind::Week:
        return kPlanTypeWeek;
    case PlanKind::Month:
        break;
    }
    return kPlanTypeMonth;
}

bool PassesLimit(const QString& limitBegin, const QString& limitEnd, const QDate& day) {
    if (limitBegin == kUnlimited)
        return true;
    const QDate begin = ParseDateText(limitBegin);
    const QDate end = ParseDateText(limitEnd);
    if (!begin.isValid() || !end.isValid())
        return false; // only a database edited by hand holds such a row: never queue it
    return begin <= day && day <= end;
}

bool MatchesPlayDate(PlanKind kind, const QString& playDate, const QDate& day,
                     const QString& dayText) {
    switch (kind) {
    case PlanKind::Once:
        return playDate == dayText;
    case PlanKind::Day:
        return true;
    case PlanKind::Week:
        return playDate.contains(WeekdayChar(day.dayOfWeek()));
    case PlanKind::Month:
        return ReadMonthDay(playDate) == QString::number(day.day());
    }
    return false;
}

bool IsPlanDue(PlanKind kind, const PlanRow& plan, const QDate& day, const QString& dayText) {
    if (plan.status != kStatusEnabled || !MatchesPlayDate(kind, plan.playDate, day, dayText))
        return false;
    return kind == PlanKind::Once || PassesLimit(plan, day); // no limit test for one-time plans
}

int HolidayRowOn(const TVirtualTreeAdapter& holidays, const QDate& day) {
    for (int row = 0; row < holidays.RowCount(); ++row) {
        if (holidays.GetCell(kHolidayCellStatus, row) != kStatusEnabled)
            continue;
        const QDate begin = ParseDateText(holidays.GetCell(kHolidayCellBegin, row));
        const QDate end = ParseDateText(holidays.GetCell(kHolidayCellEnd, row));
        if (begin.isValid() && end.isValid() && begin <= day && day <= end)
            return row;
    }
    return -1;
}
