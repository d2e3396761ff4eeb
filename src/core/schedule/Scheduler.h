#pragma once

#include "core/model/PlanStatus.h"
#include "core/model/PlanValues.h"
#include "core/schedule/DayRules.h"
#include "core/schedule/PlanMatch.h"
#include "core/schedule/PlanStartIndex.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class Clock;
class Player;
class Reporter;
class RunLog;
struct PlanLists;
class PlanTable;

// The due-plan check: queues the enabled plans whose start second has come.
//
// Each wall-clock second is evaluated once. The engine re-arms its precise timer to
// msecsToNextTick() after every tick, a little before the next second boundary, and the tick
// sleeps to the boundary (sleepToSecondBoundary) before it evaluates that second, so that its
// plans start on the second itself; a tick that comes late also evaluates the
// seconds it missed, up to kMaxCatchUpSeconds back; of a larger forward jump (suspend, clock
// set forward, an event loop held long) only those last seconds are evaluated. A plan is
// queued at most once per day and start second, also when the clock steps back or a
// daylight-saving hour repeats; start seconds that a daylight-saving change skips are taken at
// the first second after the change.
class Scheduler : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxCatchUpSeconds = 5;
    // How far ahead the music of the next due plan is loaded.
    static constexpr int kPreloadSeconds = 10;
    // A timer armed for a second boundary fires this long after it, so that it never lands just
    // before.
    static constexpr int kBoundaryMarginMs = 3;
    // The tick fires this long before a second boundary and sleeps the rest on the clock: a
    // timer of the event loop is only as exact as a millisecond or two, a sleep to an instant
    // is exact to well under one. Short, so that the event loop is held only that long.
    static constexpr int kWakeAheadMs = 2;

    // The local date and the start seconds of the day that count as "now" in one evaluated
    // second: normally one second; after a skipped daylight-saving hour, the skipped seconds too.
    struct DueSpan {
        QDate date;
        int fromSecond = 0;
        int toSecond = 0;
    };

    // player may be null; when given, a plan queued while it is idle starts in the same tick
    // and the music of the next due plan is handed to it for preloading.
    Scheduler(PlanLists& lists, Clock& clock, Reporter& reporter, Player* player = nullptr,
              QObject* parent = nullptr);

    // The scheduler tick.
    void tmrCheckPlanTimer();
    // Milliseconds from now until just after the next second boundary.
    int msecsToNextSecondBoundary() const;
    // Milliseconds from now until the next tick: kWakeAheadMs before the next second boundary,
    // or just after it when it is nearer than that.
    int msecsToNextTick() const;
    // Called as the tick fires: when the next second boundary is at most kWakeAheadMs ahead,
    // sleeps to it on the clock. False when the clock is still before it then (a clock that does
    // not sleep): that second has not begun and is evaluated by a tick just after its boundary.
    bool sleepToSecondBoundary();

    // One pass each over the plans of one list that start in the span; true when a row was
    // appended to the playing queue.
    bool CheckOncePlans(const DueSpan& span);
    bool CheckDayPlans(const DueSpan& span);
    bool CheckWeekPlans(const DueSpan& span);
    bool CheckMonthPlans(const DueSpan& span);
    // True when an enabled holiday period contains the day (both ends included).
    bool IsHolidayToday(const QDate& today) { return DayKindFor(today).holiday.has_value(); }
    // The holidays and day rules of the date, kept until either list changes.
    const DayKind& DayKindFor(const QDate& date);
    // Appends a plan to the playing queue as "等待播放" unless a row of the same kind and name
    // is there already; true when appended. (The passes account for a plan held back so as
    // "错过播放".) The row keeps the date the plan came due (today
    // when not given), against which the player tests whether its end has passed.
    bool AddToPlayingQueue(const Plan& plan, const QDate& dueDate = {});

    // The plans due on a date with start seconds in [fromSecond, toSecond], in pass order, by
    // the same rules as the tick (status, play date, weekday or day of the month, limit dates,
    // holidays); nothing is queued or marked.
    QList<Plan> DuePlans(const QDate& date, int fromSecond, int toSecond);

    // Continues from a second evaluated by an earlier run of the program: the first tick then
    // catches up to kMaxCatchUpSeconds of what came after it, as a late tick does, and reports
    // the seconds before those as missed. (An occurrence that the run log shows as ended
    // already is never queued, in those seconds or any other.)
    void ResumeFrom(qint64 lastEvaluatedSecond);
    // The last second evaluated (since the epoch); 0 before the first tick.
    qint64 LastEvaluatedSecond() const { return m_hasLast ? m_lastSecond : 0; }

    // The music of the first plan due after the given local second of the day, up to
    // `seconds` ahead (into the next day when near midnight); empty when none.
    QString UpcomingMusic(const QDate& date, int secondOfDay, int seconds);

signals:
    // Seconds (since the epoch, both included) that came and went unevaluated: the program was
    // not running, or a tick came later than the catch-up window.
    void secondsMissed(qint64 firstSecond, qint64 lastSecond);
    // The end of a tick that evaluated seconds up to `second`.
    void evaluated(qint64 second);

private:
    using Kind = PlanKind;

    void evaluateSecond(qint64 epochSecond, const QDateTime& reference, qint64 referenceMs,
                        bool* queued);
    DueSpan spanOf(qint64 epochSecond, const QDateTime& reference, qint64 referenceMs);
    bool checkRecurring(Kind kind, const DueSpan& span);
    // Marks a plan as taken for its day and start second; false when it was taken before or
    // its occurrence has its final run-log row.
    bool take(const Plan& plan, const QDate& date);
    // A due plan that the queue's kind-and-name rule held back.
    void holdBack(const Plan& plan, const QDate& date);
    // The player's run log; none without a player.
    RunLog* runLog() const;
    void forgetOldDays(const QDate& date);
    PlanTable& listOf(Kind kind) const;
    PlanStartIndex& indexOf(Kind kind);

    PlanLists& m_lists;
    Clock& m_clock;
    Reporter& m_reporter;
    Player* m_player;
    PlanStartIndex m_onceIndex, m_dayIndex, m_weekIndex, m_monthIndex;

    bool m_hasLast = false;
    qint64 m_lastSecond = 0; // last evaluated second, since the epoch
    DueSpan m_lastSpan;      // and its local date and time

    // The UTC offset of the last evaluated second, so that a change is seen without converting
    // the second before again.
    bool m_hasOffset = false;
    qint64 m_offsetSecond = 0;
    int m_offset = 0;

    QHash<QDate, QSet<QString>> m_taken; // per day: kind, plan and start second already queued

    QSet<QString> m_queueKeys; // kind and name of every queue row
    bool m_queueKeysStale = true;
    bool m_appending = false;

    // Of the dates asked for lately (today, and tomorrow for the preload hint).
    QHash<QDate, DayKind> m_dayKinds;
};
