/*
 * Builds the JSON that the holidays, day rules, school calendar and plan preview pages read from
 * the engine's PlanLists. The two table lists go through WebTableJson, with withValues supplying
 * each row's id and typed values, and RuleList adds a cell hook that extends one column. Month
 * lays out a fixed six-week grid with each date's kind and text. The preview comes in two steps:
 * ListPreview gathers the day's plans without predictions, and PreviewJson formats them once the
 * times have been filled in.
 */
#include "platform/web/WebDaysSide.h"

#include "core/model/CentralSchedule.h"
#include "core/model/PlanZoneStore.h"
#include "core/model/ShowFailure.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/CalendarDay.h"
#include "core/schedule/DayRules.h"
#include "core/storage/Database.h"
#include "platform/web/WebDayJson.h"
#include "platform/web/WebPlanJson.h"
#include "platform/web/WebTableJson.h"

#include <QJsonArray>

namespace {

QJsonArray textArray(const QStringList& texts) {
    QJsonArray array;
    for (const QString& t : texts)
        array << t;
    return array;
}

// A typed list whose rows carry their id, each with its typed values.
template <class Row>
WebTableRows withValues(const TypedTable<Row>& table, QJsonObject (*valuesOf)(const Row&)) {
    // Both functions capture the table by reference, so the returned rows must be used while the
    // table is still alive, as within a single WebTableJson call.
    return {.id = [&table](int r) { return table.At(r).id; },
            .values = [&table, valuesOf](int r) { return valuesOf(table.At(r)); }};
}

QString kindName(CalendarCellKind kind) {
    switch (kind) {
    case CalendarCellKind::Holiday:
        return QStringLiteral("holiday");
    case CalendarCellKind::MakeUp:
        return QStringLiteral("makeUp");
    case CalendarCellKind::Special:
        return QStringLiteral("special");
    case CalendarCellKind::Regular:
        break;
    }
    // Regular falls out of the switch to this name, so every CalendarCellKind maps to a name that
    // matches the kind texts in WebDayJson.
    return QStringLiteral("regular");
}

// The tone of a preview row, as the window colours it: held back or passed, will not sound,
// late, plays.
QString toneOf(const PreviewRow& row) {
    // The order of the checks matters: a row marked both passed and missed counts as held, because
    // held-back marks are tested first.
    if (row.marks &
        (kMarkPassed | kMarkHoliday | kMarkHeldByRule | kMarkOutsideLimit | kMarkDuplicate))
        return QStringLiteral("held");
    if (row.marks & (kMarkMissed | kMarkNoFile | kMarkUnplayable))
        return QStringLiteral("fails");
    if (row.marks & kMarkDelayed)
        return QStringLiteral("late");
    return QStringLiteral("plays");
}

} // namespace

namespace WebDays {

std::optional<QJsonObject> PlanValues(Reporter& reporter, const PlanLists& lists, PlanKind kind,
                                      qint64 id) {
    const PlanTable& list = lists.ForKind(kind);
    const int row = list.RowOfId(id);
    // RowOfId gives a negative row when the id is gone, for example after a deletion made since
    // the page loaded.
    if (row < 0)
        return std::nullopt;
    QJsonObject values = PlanToJson(list.At(row));
    // Zones are added only when FollowsCentralSchedule holds; otherwise the answer has no "zones"
    // key.
    if (FollowsCentralSchedule()) {
        std::optional<PlanZones> zones;
        // A failed read is shown through the reporter but does not stop the answer; zones stays
        // empty and falls back below.
        ShowDbFailure(reporter, StoredPlanZones(lists.db(), id, &zones));
        // Not known to the copy yet: listed here, so this zone's.
        values.insert("zones", PlanZonesToJson(zones.value_or(PlanZones::Only({OwnZone()}))));
    }
    return values;
}

QJsonObject ZoneChoices(Database& db, Reporter& reporter) {
    QStringList names;
    const bool central = FollowsCentralSchedule();
    // When not central, no names are read and "names" is an empty array, while "own" is still
    // sent.
    if (central)
        ShowDbFailure(reporter, KnownZoneNames(db, &names));
    return {{"central", central}, {"own", OwnZone()}, {"names", QJsonArray::fromStringList(names)}};
}

QJsonObject HolidayList(const PlanLists& lists) {
    return WebTableJson(lists.holiday, withValues(lists.holiday, &HolidayToJson));
}

QJsonObject RuleList(const PlanLists& lists) {
    WebTableRows rows = withValues(lists.rules, &DayRuleToJson);
    // Only the effect column changes; a rule overlapping a holiday gets the overlap text in
    // full-width brackets after the cell, and a rule with no overlap keeps its text.
    rows.cell = [&lists](int r, int column, const QString& text) {
        if (column != kRuleCellEffect)
            return text;
        const QString overlap = HolidayOverlapText(lists.holiday, lists.rules.At(r));
        return overlap.isEmpty() ? text
                                 : text + QStringLiteral("（") + overlap + QStringLiteral("）");
    };
    QJsonObject list = WebTableJson(lists.rules, rows);
    // The schedules the rule editor offers, as the window's does.
    list.insert("schedules", textArray(ScheduleChoices(lists)));
    return list;
}

QJsonObject Month(const PlanLists& lists, const QDate& anyDay, const QDate& today) {
    const QDate month(anyDay.year(), anyDay.month(), 1);
    // For a month whose first day is a Wednesday (dayOfWeek 3), addDays(1 - 3) steps back two days
    // to the Monday; a month starting on a Monday stays put.
    const QDate first = month.addDays(1 - month.dayOfWeek());
    QJsonArray days;
    // 42 days always cover the month, since at most six leading days plus 31 days come to 37.
    for (int i = 0; i < 42; ++i) {
        const QDate date = first.addDays(i);
        const DayKind day = DayKindOn(lists, date);
        days << QJsonObject{{"date", DateText(date)},
                            {"day", date.day()},
                            {"inMonth", date.month() == month.month()},
                            {"today", date == today},
                            {"kind", kindName(CalendarKindOf(day))},
                            {"lines", textArray(CalendarKindLines(day))},
                            {"tip", DateText(date) + QStringLiteral(" ") +
                                        WeekdayText(date.dayOfWeek()) + QStringLiteral("\n") +
                                        DayKindText(day)}};
    }
    QJsonArray weekdays;
    // Weekday headers run 1 to 7, Monday first, matching the grid's Monday start.
    for (int d = 1; d <= 7; ++d)
        weekdays << WeekdayText(d);
    const QJsonArray legend{
        QJsonObject{{"kind", kindName(CalendarCellKind::Regular)}, {"text", RegularScheduleText()}},
        QJsonObject{{"kind", kindName(CalendarCellKind::Holiday)}, {"text", "节假日"}},
        QJsonObject{{"kind", kindName(CalendarCellKind::MakeUp)},
                    {"text", DayRuleKindText(DayRuleKind::MakeUpWorkday)}},
        QJsonObject{{"kind", kindName(CalendarCellKind::Special)},
                    {"text", DayRuleKindText(DayRuleKind::SpecialSchedule)}}};
    const QString monthText = QStringLiteral("yyyy-MM");
    return {{"title", QStringLiteral("%1年%2月").arg(month.year()).arg(month.month())},
            {"month", month.toString(monthText)},
            {"previous", month.addMonths(-1).toString(monthText)},
            {"next", month.addMonths(1).toString(monthText)},
            {"thisMonth", today.toString(monthText)},
            {"weekdays", weekdays},
            {"legend", legend},
            {"days", days}};
}

PreviewParts ListPreview(const PlanLists& lists, const QDate& date, const QDateTime& now) {
    // Only the rows are listed here; prediction happens later, when the music lengths are known.
    return {ListDayPlans(lists, date, now), FindNeverPlaying(lists, now)};
}

QJsonObject PreviewJson(const PreviewParts& parts) {
    const DayPreview& day = parts.day;
    QJsonArray rows;
    for (const PreviewRow& r : day.rows)
        rows << QJsonObject{
            {"id", QString::number(r.plan.id)},
            {"kind", PlanKindName(r.plan.kind)},
            {"tone", toneOf(r)},
            {"musicError", r.notes().musicError},
            {"cells", textArray({SecondText(r.predictedStart), SecondText(r.predictedEnd),
                                 TimeText(r.plan.begin), TimeText(r.plan.end),
                                 KindText(r.plan.kind), r.plan.name, r.plan.music, MarkWords(r)})}};
    QJsonArray never;
    for (const NeverPlays& n : parts.never) {
        const Plan& p = n.plan;
        never << QJsonObject{
            {"id", QString::number(p.id)},
            {"kind", PlanKindName(p.kind)},
            {"cells", textArray({KindText(p.kind), p.name, PlayDateText(p), TimeText(p.begin),
                                 LimitRangeText(p), n.reason})}};
    }
    // holidayNote is an empty string on a day that is not a holiday.
    return {{"date", DateText(day.date)},
            {"dayKind", DayKindText(day.kind)},
            {"holidayNote",
             day.holiday
                 ? QStringLiteral("节假日“%1”: 每天/每周/每月计划当天不播放").arg(day.holidayName)
                 : QString()},
            {"columns", textArray({"预计开始", "预计结束", "开始时间", "结束时间", "计划类型",
                                   "计划名称", "播放内容", "提示"})},
            {"rows", rows},
            {"neverColumns",
             textArray({"计划类型", "计划名称", "播放日期", "开始时间", "限制播放日期", "原因"})},
            {"never", never}};
}

} // namespace WebDays
