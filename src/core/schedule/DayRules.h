#pragma once

#include "core/model/PlanValues.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class HolidayTable;
class DayRuleTable;
struct PlanLists;

// What a date is for the recurring plans: a holiday, a make-up working day, a day of a special
// schedule, or a regular day. The first enabled holiday and the first enabled rule of each kind
// (in list order) covering the date hold.
struct DayKind {
    QDate date;
    std::optional<Holiday> holiday;
    std::optional<DayRule> makeUp;  // 调休上班
    std::optional<DayRule> special; // 特殊作息

    // The weekday weekly plans ring as (the date's own unless a make-up rule gives another).
    int weekday() const { return makeUp ? makeUp->weekday : date.dayOfWeek(); }
    // The schedule that rings; empty for the regular one.
    QString schedule() const { return special ? special->schedule : QString(); }
    bool hasRule() const { return makeUp || special; }
    bool operator==(const DayKind&) const = default;
};

DayKind DayKindOn(const HolidayTable& holidays, const DayRuleTable& rules, const QDate& date);
DayKind DayKindOn(const PlanLists& lists, const QDate& date);

// What becomes of a plan on a date.
enum class PlanOnDay {
    Rings,
    NotEnabled,   // its status is not "已启用"
    NotThisDay,   // its play date, weekday or month day is not this date's
    HeldByRule,   // a regular plan that would ring on this date were it not for the day's rule
    Holiday,      // a recurring plan that a holiday silences
    OutsideLimit, // a recurring plan whose limit dates leave this date out
};

// The one place that decides whether a plan rings on a date. One-time plans ring on their date
// whatever holidays and rules say. A recurring plan rings when it belongs to the schedule of the
// day and matches the date (a weekly plan by the weekday the day runs as), unless a holiday
// silences it or its limit dates leave the date out. The status is judged first, then the
// date, the limits and the holiday (which holds over the rule).
PlanOnDay EvaluatePlan(const Plan& plan, const DayKind& day);
inline bool RingsOn(const Plan& plan, const DayKind& day) {
    return EvaluatePlan(plan, day) == PlanOnDay::Rings;
}

// How the day is shown: "节假日：国庆", "调休上班（国庆调休），按周一上课",
// "特殊作息（期末考试）：考试", "常规"; the parts joined by "；" where several apply, and a holiday
// over a rule says the rule gives way ("……，节假日优先").
QString DayKindText(const DayKind& day);

// The first enabled holiday (in list order) that covers any date of the rule's range; none for
// a rule without a valid range. Where one does, the holiday holds over the rule on those dates.
std::optional<Holiday> HolidayOverlapping(const HolidayTable& holidays, const DayRule& rule);
// How the rule's list says so: "与节假日“国庆”重叠，节假日优先"; empty when no holiday overlaps.
QString HolidayOverlapText(const HolidayTable& holidays, const DayRule& rule);

// The schedules a person can choose: "常规" first, then every other schedule named by a
// recurring plan or a day rule, each once, in sorted order (shown names).
QStringList ScheduleChoices(const PlanLists& lists);

// The rule parts of DayKindText alone ("调休上班（国庆调休），按周一上课", ...); empty on a day
// without a rule. For lines that name the holiday in their own words.
QString DayRuleText(const DayKind& day);
