#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>

// The four plan lists, in the order a scheduler pass walks them.
enum class PlanKind : std::uint8_t { Once, Day, Week, Month };

// The status of a plan, a queue entry, a log row or a holiday period. Unknown stands for a
// stored text that is none of these (a hand-edited file): such a row is never due.
enum class Status : std::uint8_t {
    Unknown,
    Enabled,
    Disabled,
    Waiting,
    Playing,
    Done,
    UserStopped,
    // The music could not be opened or played.
    Failed,
    // Due but never started: the program was not running or not able to evaluate its second,
    // or its end time had passed before it reached the head of the queue.
    Missed,
};

// Monday = bit 0 ... Sunday = bit 6.
using WeekdaySet = std::uint8_t;
inline constexpr WeekdaySet WeekdayBit(int dayOfWeek) {
    return static_cast<WeekdaySet>(1u << (dayOfWeek - 1));
}

// One stored plan. Fields that did not parse are left invalid (a date or time) or empty (a
// weekday set, a month day of 0), so that the plan never matches a day, as before.
struct Plan {
    qint64 id = 0;
    PlanKind kind = PlanKind::Once;
    Status status = Status::Unknown;
    // The play rule of the kind: a one-time plan's date, a weekly plan's weekdays, a monthly
    // plan's day of the month (1-31).
    WeekdaySet weekdays = 0;
    std::uint8_t monthDay = 0;
    // Recurring plans: no limit dates, or the range [limitBegin, limitEnd].
    bool unlimited = true;
    QDate playDate;
    QTime begin, end;
    QDate limitBegin, limitEnd;
    QString name;
    QString music;
    // The schedule (作息方案) of a recurring plan; empty for the regular one, "常规".
    QString schedule;

    bool operator==(const Plan&) const = default;
};

// A holiday period: recurring plans are silent on its days while it is enabled.
struct Holiday {
    qint64 id = 0;
    Status status = Status::Unknown;
    QString name;
    QDate begin, end;

    bool operator==(const Holiday&) const = default;
};

// What a day rule makes of its dates.
enum class DayRuleKind : std::uint8_t {
    // 调休上班: a working day; weekly plans ring as on `weekday`.
    MakeUpWorkday,
    // 特殊作息: the recurring plans of `schedule` ring instead of the regular ones.
    SpecialSchedule,
};

// A date range with a rule for its days, in force while it is enabled. A holiday on the same
// date holds over it.
struct DayRule {
    qint64 id = 0;
    Status status = Status::Unknown;
    QString name;
    DayRuleKind kind = DayRuleKind::MakeUpWorkday;
    QDate begin, end;
    int weekday = 1;  // MakeUpWorkday: the Qt day of week (1 Monday ... 7 Sunday) it runs as
    QString schedule; // SpecialSchedule: the schedule that rings

    bool operator==(const DayRule&) const = default;
};

// One plan in the playing queue. Every entry gets an id of its own, never given twice while the
// program runs, by which commands name it (its row moves as the queue moves on).
struct QueueEntry {
    quint64 entryId = 0;
    // The plan as it was queued; its status is the entry's (waiting or playing).
    Plan plan;
    // The date on which the plan came due, against which the player tests whether its end has
    // passed.
    QDate due;

    bool operator==(const QueueEntry&) const = default;
};

// One row of the run log: the plan as it ended, with the outcome as its status.
struct LogEntry {
    qint64 id = 0;
    QDateTime created;
    Plan plan;

    bool operator==(const LogEntry&) const = default;
};

// A new queue entry id.
quint64 NewQueueEntryId();

// The second of the day of a time; -1 for an invalid time.
inline int SecondOfDay(const QTime& time) {
    return time.isValid() ? time.msecsSinceStartOfDay() / 1000 : -1;
}
