#pragma once

#include "core/exchange/ImportRows.h"

#include <QByteArray>
#include <QDate>
#include <QString>

// The holidays and make-up working days of an iCalendar (.ics) file of public holidays, which
// marks rest days "休" and working days "班" in the summary of its events.
//
// Each event covers its dates in local time (a date-time with a zone or in UTC is taken at the
// local date; the end of an event is exclusive). A rest-day event becomes a holiday named by
// its summary without the marker (events of one name on following days become one period); a
// working-day event becomes a rule 调休上班, running as the weekday of the nearest rest day of
// the file that falls Monday to Friday (the day it makes up for; on a tie the earlier), else
// Monday. Events with neither marker are proposed as 不导入. Names already stored for other
// dates get the year (or the date) added, so that importing a file again finds its rows.

// One event as the file gives it, in local dates.
struct CalendarEvent {
    QString summary;
    QDate first, last; // inclusive
    int line = 0;
};

// Reads the events; on a file that is not a calendar, `error` says so in Chinese.
struct CalendarEvents {
    QList<CalendarEvent> events;
    QStringList notes; // events left out and why
    QString error;
};
CalendarEvents ReadCalendarEvents(const QByteArray& data);

// The rows an import of the events proposes against what is stored.
ImportProposal ProposeCalendarRows(const CalendarEvents& events, const StoredRows& stored);

// The default weekday of a working day: see above.
int MakeUpWeekday(const QDate& workday, const QList<QDate>& restDays);
