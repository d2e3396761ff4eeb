/*
 * Decides what a date is for recurring plans and what becomes of each plan on it. DayKindOn picks
 * the first covering enabled holiday and the first rule of each kind. EvaluatePlan then judges a
 * plan against that DayKind by status, date, limits and holiday. The text functions render a
 * DayKind or a rule's overlap with a holiday. ScheduleChoices gathers the schedule names in use.
 */
#include "core/schedule/DayRules.h"

#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/PlanMatch.h"

namespace {

// Both ends are inclusive; an invalid end or any status other than enabled never covers a date.
bool covers(const QDate& begin, const QDate& end, Status status, const QDate& date) {
    return status == Status::Enabled && begin.isValid() && end.isValid() && begin <= date &&
           date <= end;
}

// The play-date rule of a recurring plan, with weekly plans judged by the given weekday.
bool matchesAs(const Plan& plan, const QDate& date, int weekday) {
    if (plan.kind == PlanKind::Week)
        return weekday >= 1 && weekday <= 7 && (plan.weekdays & WeekdayBit(weekday)) != 0;
    return MatchesPlayDate(plan, date);
}

} // namespace

DayKind DayKindOn(const HolidayTable& holidays, const DayRuleTable& rules, const QDate& date) {
    DayKind day;
    day.date = date;
    if (const int row = HolidayRowOn(holidays, date); row >= 0)
        day.holiday = holidays.At(row);
    // The scan stops once both slots are filled; a later covering rule of the same kind never
    // replaces an earlier one.
    for (int r = 0; r < rules.RowCount() && !(day.makeUp && day.special); ++r) {
        const DayRule& rule = rules.At(r);
        if (!covers(rule.begin, rule.end, rule.status, date))
            continue;
        std::optional<DayRule>& slot =
            rule.kind == DayRuleKind::MakeUpWorkday ? day.makeUp : day.special;
        if (!slot)
            slot = rule;
    }
    return day;
}

DayKind DayKindOn(const PlanLists& lists, const QDate& date) {
    return DayKindOn(lists.holiday, lists.rules, date);
}

PlanOnDay EvaluatePlan(const Plan& plan, const DayKind& day) {
    if (plan.status != Status::Enabled)
        return PlanOnDay::NotEnabled;
    if (plan.kind == PlanKind::Once)
        return MatchesPlayDate(plan, day.date) ? PlanOnDay::Rings : PlanOnDay::NotThisDay;
    const bool underRule =
        plan.schedule == day.schedule() && matchesAs(plan, day.date, day.weekday());
    // A regular plan that the date alone, or its make-up weekday, would ring, but the day's
    // rule does not (on a make-up day with a special schedule, the regular plans of both
    // weekdays are held back).
    const bool heldByRule =
        !underRule && day.hasRule() && plan.schedule.isEmpty() &&
        (MatchesPlayDate(plan, day.date) || matchesAs(plan, day.date, day.weekday()));
    if (!underRule && !heldByRule)
        return PlanOnDay::NotThisDay;
    // Limits are checked before the holiday, so a date outside the limits reports OutsideLimit
    // even during a holiday.
    if (!PassesLimit(plan, day.date))
        return PlanOnDay::OutsideLimit;
    if (day.holiday)
        return PlanOnDay::Holiday;
    return underRule ? PlanOnDay::Rings : PlanOnDay::HeldByRule;
}

QString DayRuleText(const DayKind& day) {
    QStringList parts;
    for (const std::optional<DayRule>* rule : {&day.makeUp, &day.special}) {
        if (!*rule)
            continue;
        const DayRule& r = **rule;
        QString text =
            r.kind == DayRuleKind::MakeUpWorkday
                ? QStringLiteral("调休上班（%1），按%2上课").arg(r.name, WeekdayText(r.weekday))
                : QStringLiteral("特殊作息（%1）：%2").arg(r.name, ScheduleText(r.schedule));
        // The holiday suffix goes on each rule part, so with both rules present it appears twice.
        if (day.holiday)
            text += QStringLiteral("，节假日优先");
        parts << text;
    }
    return parts.join(QStringLiteral("；"));
}

QString DayKindText(const DayKind& day) {
    QStringList parts;
    if (day.holiday)
        parts << QStringLiteral("节假日：") + day.holiday->name;
    if (day.hasRule())
        parts << DayRuleText(day);
    return parts.isEmpty() ? RegularScheduleText() : parts.join(QStringLiteral("；"));
}

std::optional<Holiday> HolidayOverlapping(const HolidayTable& holidays, const DayRule& rule) {
    if (!rule.begin.isValid() || !rule.end.isValid())
        return std::nullopt;
    const int row = holidays.IndexWhere([&rule](const Holiday& h) {
        // Inclusive interval overlap: the ranges share a date when each begins no later than the
        // other ends.
        return h.status == Status::Enabled && h.begin.isValid() && h.end.isValid() &&
               h.begin <= rule.end && rule.begin <= h.end;
    });
    if (row < 0)
        return std::nullopt;
    return holidays.At(row);
}

QString HolidayOverlapText(const HolidayTable& holidays, const DayRule& rule) {
    const std::optional<Holiday> holiday = HolidayOverlapping(holidays, rule);
    return holiday ? QStringLiteral("与节假日“%1”重叠，节假日优先").arg(holiday->name) : QString();
}

QStringList ScheduleChoices(const PlanLists& lists) {
    QStringList names;
    for (const PlanTable* list : {&lists.day, &lists.week, &lists.month})
        for (int r = 0; r < list->RowCount(); ++r)
            names << list->At(r).schedule;
    for (int r = 0; r < lists.rules.RowCount(); ++r)
        if (lists.rules.At(r).kind == DayRuleKind::SpecialSchedule)
            names << lists.rules.At(r).schedule;
    QStringList others;
    for (const QString& name : names)
        if (const QString stored = ScheduleFromText(name); !stored.isEmpty())
            others << stored;
    others.sort();
    // Sorting first leaves one copy of each name in sorted order.
    others.removeDuplicates();
    return QStringList{RegularScheduleText()} + others;
}
