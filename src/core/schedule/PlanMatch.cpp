/*
 * Pure date tests that the scheduler combines: the limit window, the play-date rule of each kind,
 * and the holiday period covering a day.
 */
#include "core/schedule/PlanMatch.h"

#include "core/model/uPlanLists.h"

bool PassesLimit(const Plan& plan, const QDate& day) {
    if (plan.unlimited)
        return true;
    if (!plan.limitBegin.isValid() || !plan.limitEnd.isValid())
        return false; // only a database edited by hand holds such a row: never queue it
    return plan.limitBegin <= day && day <= plan.limitEnd;
}

bool MatchesPlayDate(const Plan& plan, const QDate& day) {
    switch (plan.kind) {
    case PlanKind::Once:
        return plan.playDate.isValid() && plan.playDate == day;
    case PlanKind::Day:
        return true;
    case PlanKind::Week:
        return (plan.weekdays & WeekdayBit(day.dayOfWeek())) != 0;
    case PlanKind::Month:
        // A monthDay of 31 never matches a month with fewer days.
        return plan.monthDay == day.day();
    }
    return false;
}

int HolidayRowOn(const HolidayTable& holidays, const QDate& day) {
    // An invalid end excludes a period rather than leaving it open-ended.
    return holidays.IndexWhere([&day](const Holiday& h) {
        return h.status == Status::Enabled && h.begin.isValid() && h.end.isValid() &&
               h.begin <= day && day <= h.end;
    });
}
