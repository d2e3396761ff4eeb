/*
 * Turns a date's kind into what its calendar cell shows: one cell kind, checked holiday first,
 * then make-up day, then special schedule, and the text lines under the day number.
 */
#include "core/schedule/CalendarDay.h"

#include "core/model/StoredText.h"

CalendarCellKind CalendarKindOf(const DayKind& day) {
    if (day.holiday)
        return CalendarCellKind::Holiday;
    if (day.makeUp)
        return CalendarCellKind::MakeUp;
    if (day.special)
        return CalendarCellKind::Special;
    return CalendarCellKind::Regular;
}

QStringList CalendarKindLines(const DayKind& day) {
    if (day.holiday) {
        QStringList lines{QStringLiteral("节假日"), day.holiday->name};
        // A rule on the date gives way; the tooltip names it.
        if (day.hasRule())
            lines << QStringLiteral("节假日优先");
        return lines;
    }
    QStringList lines;
    if (day.makeUp)
        lines << QStringLiteral("调休") << QStringLiteral("按%1").arg(WeekdayText(day.weekday()));
    if (day.special)
        lines << ScheduleText(day.schedule());
    // A make-up day that also has a special schedule shows both sets of lines; a day with neither
    // shows the regular schedule text.
    return lines.isEmpty() ? QStringList{RegularScheduleText()} : lines;
}
