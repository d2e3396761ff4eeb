/*
 * Imports an iCalendar file in two stages. ReadCalendarEvents parses the file with libical into
 * events with a first and last local date, each tagged with the line of its BEGIN:VEVENT, and
 * notes every event it cannot use. ProposeCalendarRows then sorts events by the 休 or 班 in their
 * summary. Rest events merge into named holiday periods, and each working day becomes a make-up
 * workday rule whose weekday comes from MakeUpWeekday. Events with neither marker become rows to
 * skip. All rows are finally matched against the stored rows.
 */
#include "core/exchange/CalendarFile.h"

#include "core/model/StoredText.h"

#include <libical/ical.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <memory>

namespace {

const QString kNotCalendar = QStringLiteral("这不是 iCalendar 日历文件 (.ics)，没有导入任何内容。");

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

// The lines on which the file's events begin, in order.
QList<int> eventLines(const QByteArray& data) {
    // Lines count from 1 between '\n' characters, and trimming drops a '\r', so CRLF files count
    // the same. ReadCalendarEvents pairs the n-th line found here with the n-th event libical
    // yields.
    QList<int> lines;
    int line = 1;
    for (const QByteArray& text : data.split('\n')) {
        if (text.trimmed().compare("BEGIN:VEVENT", Qt::CaseInsensitive) == 0)
            lines << line;
        ++line;
    }
    return lines;
}

QString tzidOf(icalproperty* prop) {
    icalparameter* p = icalproperty_get_first_parameter(prop, ICAL_TZID_PARAMETER);
    const char* id = p ? icalparameter_get_tzid(p) : nullptr;
    return id ? QString::fromUtf8(id) : QString();
}

QTimeZone zoneNamed(const QString& tzid) {
    QByteArray id = tzid.toUtf8();
    if (id.startsWith('/')) // "/Asia/Shanghai", as some writers put it
        id = id.mid(1);
    QTimeZone zone(id);
    // Otherwise the text is read as a Windows zone name and mapped to its default IANA zone. The
    // result is invalid when neither reading knows the name.
    if (!zone.isValid())
        zone = QTimeZone(QTimeZone::windowsIdToDefaultIanaId(id));
    return zone;
}

// The local date and time of a DTSTART or DTEND; invalid when it has none.
QDateTime localTime(icalproperty* prop, const icaltimetype& t, bool* allDay) {
    *allDay = t.is_date != 0;
    const QDate date(t.year, t.month, t.day);
    // A date with impossible fields, such as month 0, fails here, and the event becomes a note
    // instead.
    if (!date.isValid())
        return {};
    // An all-day value is taken as midnight of its date, whatever its zone.
    if (t.is_date)
        return QDateTime(date, QTime(0, 0));
    const QDateTime wall(date, QTime(t.hour, t.minute, t.second));
    // A UTC time (written with a trailing Z) becomes the machine's local time.
    if (icaltime_is_utc(t))
        return QDateTime(date, QTime(t.hour, t.minute, t.second), QTimeZone::utc()).toLocalTime();
    const QString tzid = tzidOf(prop);
    if (!tzid.isEmpty()) {
        // A TZID the system knows is converted from that zone to local time.
        if (const QTimeZone zone = zoneNamed(tzid); zone.isValid())
            return QDateTime(date, wall.time(), zone).toLocalTime();
        // A zone the file defines itself (VTIMEZONE) under a name of its own.
        if (t.zone)
            return QDateTime::fromSecsSinceEpoch(icaltime_as_timet_with_zone(t, t.zone));
    }
    return wall; // floating: the same wall time everywhere
}

} // namespace

CalendarEvents ReadCalendarEvents(const QByteArray& data) {
    CalendarEvents out;
    // Drops a UTF-8 byte order mark, which would otherwise make the BEGIN:VCALENDAR test fail.
    QByteArray text = data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data;
    // The test ignores case and leading whitespace. A file that fails it is refused with no events
    // and no notes.
    if (!text.trimmed().toUpper().startsWith("BEGIN:VCALENDAR")) {
        out.error = kNotCalendar;
        return out;
    }
    // libical then records a parse error instead of ending the program.
    icalerror_set_errors_are_fatal(0);
    std::unique_ptr<icalcomponent, ComponentFree> root(icalparser_parse_string(text.constData()));
    icalcomponent* calendar = root.get();
    // When the parsed root is not itself a VCALENDAR, the first VCALENDAR inside it is used.
    // Finding none refuses the file.
    if (calendar && icalcomponent_isa(calendar) != ICAL_VCALENDAR_COMPONENT)
        calendar = icalcomponent_get_first_component(calendar, ICAL_VCALENDAR_COMPONENT);
    if (!calendar) {
        out.error = kNotCalendar;
        return out;
    }
    const QList<int> lines = eventLines(text);
    int index = 0;
    for (icalcomponent* ev = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT), ++index) {
        CalendarEvent event;
        // value gives 0 when libical yields more events than BEGIN:VEVENT lines were found.
        event.line = lines.value(index);
        const char* summary = icalcomponent_get_summary(ev);
        event.summary = summary ? QString::fromUtf8(summary).trimmed() : QString();
        const QString where = QStringLiteral("第%1行的事件").arg(event.line);
        icalproperty* startProp = icalcomponent_get_first_property(ev, ICAL_DTSTART_PROPERTY);
        if (!startProp) {
            out.notes << where + QStringLiteral("没有开始日期，未导入: ") + event.summary;
            continue;
        }
        bool allDay = false;
        const QDateTime start = localTime(startProp, icalproperty_get_dtstart(startProp), &allDay);
        if (!start.isValid()) {
            out.notes << where + QStringLiteral("的开始日期无效，未导入: ") + event.summary;
            continue;
        }
        QDateTime end;
        if (icalproperty* endProp = icalcomponent_get_first_property(ev, ICAL_DTEND_PROPERTY)) {
            bool endAllDay = false;
            end = localTime(endProp, icalproperty_get_dtend(endProp), &endAllDay);
        } else if (icalproperty* d = icalcomponent_get_first_property(ev, ICAL_DURATION_PROPERTY)) {
            // A DURATION is used in place of a missing DTEND: P1D on a timed start ends 86400
            // seconds later.
            end = start.addSecs(icaldurationtype_as_int(icalproperty_get_duration(d)));
        }
        // Example: an all-day event with DTSTART on day 10 and DTEND on day 13 ends at
        // 23:59:59.999 of day 12, so it covers days 10 to 12.
        event.first = start.date();
        // The end is exclusive: an all-day event ends the day before, a timed one the moment
        // before. Without an end, or with one not after the start, the event is its first day.
        event.last = end.isValid() && end > start ? end.addMSecs(-1).date() : event.first;
        out.events << event;
    }
    // An empty calendar still gives the user a note to read.
    if (out.events.isEmpty() && out.notes.isEmpty())
        out.notes << QStringLiteral("日历中没有事件。");
    return out;
}

namespace {

enum class Marker { Rest, Work, None };

Marker markerOf(const QString& summary) {
    // "调休上班" holds both characters: a working day.
    if (summary.contains(QChar(0x73ED))) // 班
        return Marker::Work;
    if (summary.contains(QChar(0x4F11))) // 休
        return Marker::Rest;
    return Marker::None;
}

// The summary without its marker: "春节 休", "春节（休）", "春节补班" give "春节".
QString baseName(const QString& summary) {
    // Bracketed markers are removed first, so no empty brackets are left behind. In the word list,
    // the longer forms come before their prefixes, so 休息日 goes whole rather than leaving 日 behind.
    static const QRegularExpression bracketed(
        QStringLiteral("[（(\\[【]\\s*(调休上班|调休|休息|放假|补班|上班|休|班)\\s*[）)\\]】]"));
    static const QRegularExpression words(
        QStringLiteral("调休上班|调休|休息日|休息|放假|补班|上班|休|班"));
    QString name = summary;
    name.remove(bracketed).remove(words);
    // Separators left at either end go last: "春节 - 休" becomes "春节 - " after the word removal and
    // "春节" here.
    static const QRegularExpression edges(
        QStringLiteral("^[\\s\\-·:：,，、]+|[\\s\\-·:：,，、]+$"));
    return name.remove(edges);
}

} // namespace

// Picks the weekday rest day nearest the workday, with ties going to the earlier day. Example:
// rest days at distance 2 before (a Friday) and 2 after (a Tuesday) give the Friday, 5.
int MakeUpWeekday(const QDate& workday, const QList<QDate>& restDays) {
    QDate best;
    qint64 bestDistance = 0;
    for (const QDate& day : restDays) {
        // dayOfWeek runs 1 to 7, so Saturday and Sunday rest days are passed over.
        if (day.dayOfWeek() > 5)
            continue;
        const qint64 distance = qAbs(workday.daysTo(day));
        if (!best.isValid() || distance < bestDistance ||
            (distance == bestDistance && day < best)) {
            best = day;
            bestDistance = distance;
        }
    }
    // Monday (1) when no weekday rest day is known.
    return best.isValid() ? best.dayOfWeek() : 1;
}

ImportProposal ProposeCalendarRows(const CalendarEvents& read, const StoredRows& stored) {
    ImportProposal out;
    out.notes = read.notes;
    // A read error ends the proposal with no rows but keeps the read notes.
    if (!read.error.isEmpty()) {
        out.error = read.error;
        return out;
    }
    QList<CalendarEvent> rests, works, others;
    for (const CalendarEvent& e : read.events) {
        switch (markerOf(e.summary)) {
        case Marker::Rest:
            rests << e;
            break;
        case Marker::Work:
            works << e;
            break;
        case Marker::None:
            others << e;
            break;
        }
    }
    // Orders by first date, and by file line on equal dates, so the merge below sees each name's
    // days in order.
    const auto byDate = [](const CalendarEvent& a, const CalendarEvent& b) {
        return a.first < b.first || (a.first == b.first && a.line < b.line);
    };
    std::stable_sort(rests.begin(), rests.end(), byDate);
    std::stable_sort(works.begin(), works.end(), byDate);

    // Every day of every rest event, weekends included; MakeUpWeekday filters out the weekend
    // days.
    QList<QDate> restDays;
    for (const CalendarEvent& e : rests) {
        for (QDate d = e.first; d <= e.last; d = d.addDays(1))
            restDays << d;
    }

    // Rest days of one name on following or overlapping days: one period.
    QList<CalendarEvent> periods;
    // Merges only with the period just before it. For example, "春节 休" on days 10 to 12 and "春节（休）"
    // on day 13 share the name 春节 and touch, so they become one period, days 10 to 13.
    for (const CalendarEvent& e : rests) {
        if (!periods.isEmpty() && baseName(periods.last().summary) == baseName(e.summary) &&
            e.first <= periods.last().last.addDays(1)) {
            periods.last().last = std::max(periods.last().last, e.last);
            continue;
        }
        periods << e;
    }

    // Keeps two periods in one import from sharing a name: a second 国庆节 period becomes "国庆节
    // <year>".
    QSet<QString> taken; // holiday names the proposal uses
    const auto storedHolidayName = [&stored](const QString& name) {
        return std::any_of(stored.holidays.begin(), stored.holidays.end(),
                           [&name](const Holiday& h) { return h.name == name; });
    };
    for (const CalendarEvent& e : periods) {
        ImportRow row;
        row.kind = ImportKind::Holiday;
        row.matchDates = true;
        row.begin = e.first;
        row.end = e.last;
        row.line = e.line;
        row.source = e.summary;
        QString base = baseName(e.summary);
        if (base.isEmpty())
            base = QStringLiteral("节假日");
        // The plain name, else with the year, else with the first date: the first that is
        // free or already names this very period.
        const QStringList candidates = {base,
                                        base + QLatin1Char(' ') + QString::number(e.first.year()),
                                        base + QLatin1Char(' ') + DateText(e.first)};
        // When no candidate qualifies, the loop leaves the last one, the name with the first date.
        row.name = candidates.last();
        for (const QString& name : candidates) {
            row.name = name;
            // A name already stored for this very period may be reused. Otherwise the name must be
            // unused both earlier in this proposal and by every stored holiday.
            if (IsStored(row, stored) || (!taken.contains(name) && !storedHolidayName(name)))
                break;
        }
        taken.insert(row.name);
        out.rows << row;
    }
    for (const CalendarEvent& e : works) {
        // Each working day of the event is a rule of its own: each may make up another day.
        for (QDate d = e.first; d <= e.last; d = d.addDays(1)) {
            ImportRow row;
            row.kind = ImportKind::MakeUpWorkday;
            row.matchDates = true;
            row.begin = row.end = d;
            // The weekday this workday makes up is taken from the nearest weekday rest day of the
            // whole file.
            row.weekday = MakeUpWeekday(d, restDays);
            row.line = e.line;
            row.source = e.summary;
            const QString base = baseName(e.summary);
            // For example, the base 春节 gives "春节 " followed by the date text. An event with no
            // name left after the markers are removed takes the make-up workday rule kind's text
            // instead.
            row.name = (base.isEmpty() ? DayRuleKindText(DayRuleKind::MakeUpWorkday) : base) +
                       QLatin1Char(' ') + DateText(d);
            out.rows << row;
        }
    }
    for (const CalendarEvent& e : others) {
        ImportRow row;
        // An event with no marker still becomes a row, of kind Skip, carrying its summary and
        // dates.
        row.kind = ImportKind::Skip;
        row.matchDates = true;
        row.name = e.summary.isEmpty() ? QStringLiteral("(无标题)") : e.summary;
        row.begin = e.first;
        row.end = e.last;
        row.line = e.line;
        row.source = e.summary;
        out.rows << row;
    }
    // Runs once all three kinds of rows are built, so holidays, rules and skipped events are
    // matched against the stored rows in one pass.
    MatchStored(out.rows, stored);
    return out;
}
