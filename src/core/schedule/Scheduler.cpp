#include "core/schedule/Scheduler.h"

#include "core/Clock.h"
#include "core/messages/Reporter.h"
#include "core/model/PlanStatus.h"
#include "core/model/RunLog.h"
#include "core/model/uPlanLists.h"
#include "core/playback/Player.h"
#include "core/schedule/PlanMatch.h"
#include "core/storage/Database.h"
#include "core/storage/WriteBatch.h"

#include <QDateTime>
#include <QTime>

#include <climits>

namespace {

qint64 floorDiv(qint64 a, qint64 b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// The UTC offset in seconds of a local date-time whose instant is known.
int offsetFromUtc(const QDateTime& local, qint64 msecsSinceEpoch) {
    const qint64 wall = QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch();
    return int((wall - msecsSinceEpoch) / 1000);
}

} // namespace

Scheduler::Scheduler(PlanLists& lists, Clock& clock, Reporter& reporter, Player* player,
                     QObject* parent)
    : QObject(parent), m_lists(lists), m_clock(clock), m_reporter(reporter), m_player(player),
      m_onceIndex(lists.once), m_dayIndex(lists.day), m_weekIndex(lists.week),
      m_monthIndex(lists.month) {
    const auto stale = [this] { m_dayKinds.clear(); };
    for (TVirtualTreeAdapter* list : {static_cast<TVirtualTreeAdapter*>(&lists.holiday),
                                      static_cast<TVirtualTreeAdapter*>(&lists.rules)}) {
        connect(list, &QAbstractItemModel::modelReset, this, stale);
        connect(list, &QAbstractItemModel::rowsInserted, this, stale);
        connect(list, &QAbstractItemModel::rowsRemoved, this, stale);
        connect(list, &QAbstractItemModel::dataChanged, this, stale);
        connect(list, &QAbstractItemModel::layoutChanged, this, stale);
    }

    // The queue's kind-and-name keys are kept while only this class appends to it.
    const auto queueChanged = [this] {
        if (!m_appending)
            m_queueKeysStale = true;
    };
    TVirtualTreeAdapter* queue = &lists.playing;
    connect(queue, &QAbstractItemModel::modelReset, this, queueChanged);
    connect(queue, &QAbstractItemModel::rowsInserted, this, queueChanged);
    connect(queue, &QAbstractItemModel::rowsRemoved, this, queueChanged);
    connect(queue, &QAbstractItemModel::rowsMoved, this, queueChanged);
    connect(queue, &QAbstractItemModel::dataChanged, this, queueChanged);
    connect(queue, &QAbstractItemModel::layoutChanged, this, queueChanged);
}

int Scheduler::msecsToNextSecondBoundary() const {
    const qint64 ms = m_clock.now().toMSecsSinceEpoch();
    return static_cast<int>(1000 - (ms - floorDiv(ms, 1000) * 1000)) + kBoundaryMarginMs;
}

int Scheduler::msecsToNextTick() const {
    const qint64 ms = m_clock.now().toMSecsSinceEpoch();
    const int toBoundary = static_cast<int>(1000 - (ms - floorDiv(ms, 1000) * 1000));
    return toBoundary > kWakeAheadMs ? toBoundary - kWakeAheadMs : toBoundary + kBoundaryMarginMs;
}

bool Scheduler::sleepToSecondBoundary() {
    const qint64 ms = m_clock.now().toMSecsSinceEpoch();
    const qint64 boundary = (floorDiv(ms, 1000) + 1) * 1000;
    if (boundary - ms > kWakeAheadMs)
        return true; // not near a boundary: a late tick, or the clock was set
    m_clock.sleepUntil(boundary, kWakeAheadMs);
    return m_clock.now().toMSecsSinceEpoch() >= boundary;
}

void Scheduler::tmrCheckPlanTimer() {
    const Reporter::TimedPath timedPath(m_reporter);
    const QDateTime now = m_clock.now();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 current = floorDiv(nowMs, 1000);

    qint64 first = current;
    if (m_hasLast && current > m_lastSecond) // a late tick: the missed seconds, 5 back at most
        first = qMax(m_lastSecond + 1, current - kMaxCatchUpSeconds);
    else if (m_hasLast && current == m_lastSecond)
        first = current + 1; // this second is done
    // Otherwise: the first tick, or the clock stepped back (the current second again; what was
    // queued before is not queued twice).
    const qint64 unevaluatedFrom = m_hasLast && current > m_lastSecond ? m_lastSecond + 1 : first;

    // The status writes of the tick in one transaction, each list reloaded once at its end.
    const WriteBatch batch(m_lists.db());
    if (unevaluatedFrom < first)
        emit secondsMissed(unevaluatedFrom, first - 1);
    bool queued = false;
    for (qint64 s = first; s <= current; ++s)
        evaluateSecond(s, now, nowMs, &queued);
    const bool newSecond = first <= current;
    m_hasLast = true;
    m_lastSecond = current;
    // An idle player starts the new head now, before anything else the tick does.
    if (m_player && queued)
        m_player->tmrCheckPlayingTimer();
    emit evaluated(current);

    if (!m_player)
        return;
    if (newSecond) {
        const QString music = UpcomingMusic(m_lastSpan.date, m_lastSpan.toSecond, kPreloadSeconds);
        if (!music.isEmpty())
            m_player->PreloadMusic(music);
    }
}

Scheduler::DueSpan Scheduler::spanOf(qint64 epochSecond, const QDateTime& reference,
                                     qint64 referenceMs) {
    // The clock's reading itself for its own second, the usual case; else the reading moved to
    // the given second. UTC offsets are worked out from the wall-clock time, since each
    // local-time conversion looks at the zone file again.
    const bool isReference = floorDiv(referenceMs, 1000) == epochSecond;
    const qint64 localMs = isReference ? referenceMs : epochSecond * 1000;
    const QDateTime local = isReference ? reference : reference.addMSecs(localMs - referenceMs);
    DueSpan span;
    span.date = local.date();
    span.toSecond = local.time().msecsSinceStartOfDay() / 1000;
    span.fromSecond = span.toSecond;
    const int offset = offsetFromUtc(local, localMs);

    // A forward daylight-saving change skips local seconds: they count as now in the first
    // second after the change.
    const int previousOffset = m_hasOffset && m_offsetSecond == epochSecond - 1
                                   ? m_offset
                                   : offsetFromUtc(local.addSecs(-1), localMs - 1000);
    m_hasOffset = true;
    m_offsetSecond = epochSecond;
    m_offset = offset;
    if (previousOffset < offset)
        span.fromSecond = qMax(0, span.toSecond - (offset - previousOffset));
    return span;
}

void Scheduler::evaluateSecond(qint64 epochSecond, const QDateTime& reference, qint64 referenceMs,
                               bool* queued) {
    const DueSpan span = spanOf(epochSecond, reference, referenceMs);
    m_lastSpan = span;
    forgetOldDays(span.date);
    *queued |= CheckOncePlans(span);
    // Holidays hold back only the recurring plans.
    if (IsHolidayToday(span.date))
        return;
    *queued |= CheckDayPlans(span);
    *queued |= CheckWeekPlans(span);
    *queued |= CheckMonthPlans(span);
}

PlanTable& Scheduler::listOf(Kind kind) const {
    return m_lists.ForKind(kind);
}

PlanStartIndex& Scheduler::indexOf(Kind kind) {
    switch (kind) {
    case Kind::Once:
        return m_onceIndex;
    case Kind::Day:
        return m_dayIndex;
    case Kind::Week:
        return m_weekIndex;
    case Kind::Month:
        break;
    }
    return m_monthIndex;
}

void Scheduler::ResumeFrom(qint64 lastEvaluatedSecond) {
    m_hasLast = true;
    m_lastSecond = lastEvaluatedSecond;
}

QList<Plan> Scheduler::DuePlans(const QDate& date, int fromSecond, int toSecond) {
    static const Kind kinds[] = {Kind::Once, Kind::Day, Kind::Week, Kind::Month};
    QList<Plan> due;
    for (Kind kind : kinds) {
        if (kind != Kind::Once && IsHolidayToday(date))
            break;
        for (int row : indexOf(kind).RowsStartingIn(fromSecond, toSecond)) {
            const Plan& plan = listOf(kind).At(row);
            if (RingsOn(plan, DayKindFor(date)))
                due << plan;
        }
    }
    return due;
}

bool Scheduler::take(const Plan& plan, const QDate& date) {
    const QString key = QString::number(static_cast<int>(plan.kind)) + QLatin1Char('\n') +
                        (plan.id == 0 ? QLatin1Char('#') + plan.name : QString::number(plan.id)) +
                        QLatin1Char('\n') + QString::number(SecondOfDay(plan.begin));
    QSet<QString>& day = m_taken[date];
    if (day.contains(key))
        return false;
    day.insert(key);
    // An occurrence already accounted for never sounds: one played by the run before a restart,
    // or one logged as missed before the clock was stepped back over it.
    RunLog* log = runLog();
    return !(log && log->HasFinalRow(plan, date));
}

RunLog* Scheduler::runLog() const {
    return m_player ? &m_player->runLog() : nullptr;
}

void Scheduler::holdBack(const Plan& plan, const QDate& date) {
    // The queue holds one row of each kind and name, so this occurrence does not sound: it is
    // accounted for as missed, and a one-time plan is not left waiting for the next start.
    if (plan.kind == Kind::Once)
        SetPlanStatus(m_lists.db(), m_reporter, Kind::Once, m_lists.once, Status::Missed, plan.id);
    RunLog* log = runLog();
    if (!log)
        return;
    // A second stored plan with the same kind, name and start time (only a database edited by
    // hand holds one) is the queued row's occurrence to the log, which that row accounts for.
    const int queued = m_lists.playing.IndexWhere([&plan, &date](const QueueEntry& e) {
        return e.plan.kind == plan.kind && e.plan.name == plan.name && e.plan.begin == plan.begin &&
               e.due == date;
    });
    if (queued >= 0 || log->HasFinalRow(plan, date))
        return;
    log->WriteRunLog(plan, Status::Missed,
                     QDateTime(date, plan.begin.isValid() ? plan.begin : QTime(0, 0)), date);
    WriteBatch::Reload(m_lists.db(), &m_lists.log, [log] { log->ShowRunLog(true); });
}

void Scheduler::forgetOldDays(const QDate& date) {
    // Keep the neighbouring days, so that a clock stepped back over midnight still knows them.
    for (auto it = m_taken.begin(); it != m_taken.end();) {
        if (qAbs(it.key().daysTo(date)) > 1)
            it = m_taken.erase(it);
        else
            ++it;
    }
}

bool Scheduler::CheckOncePlans(const DueSpan& span) {
    // Read the due rows first: a status write reloads the list (at the end of the tick).
    QList<Plan> due;
    for (int row : m_onceIndex.RowsStartingIn(span.fromSecond, span.toSecond)) {
        const Plan& plan = m_lists.once.At(row);
        if (RingsOn(plan, DayKindFor(span.date)))
            due << plan;
    }
    bool queued = false;
    for (const Plan& plan : due) {
        if (!take(plan, span.date))
            continue;
        if (AddToPlayingQueue(plan, span.date)) {
            SetPlanStatus(m_lists.db(), m_reporter, Kind::Once, m_lists.once, Status::Waiting,
                          plan.id);
            queued = true;
        } else {
            holdBack(plan, span.date);
        }
        // Whatever the outcome of the status write.
        WriteBatch::Reload(m_lists.db(), &m_lists.once, [this] {
            ReloadPlanList(m_lists.db(), m_reporter, m_lists.once, Kind::Once);
        });
    }
    return queued;
}

bool Scheduler::CheckDayPlans(const DueSpan& span) {
    return checkRecurring(Kind::Day, span);
}

bool Scheduler::CheckWeekPlans(const DueSpan& span) {
    return checkRecurring(Kind::Week, span);
}

bool Scheduler::CheckMonthPlans(const DueSpan& span) {
    return checkRecurring(Kind::Month, span);
}

bool Scheduler::checkRecurring(Kind kind, const DueSpan& span) {
    PlanTable& list = listOf(kind);
    bool queued = false;
    for (int row : indexOf(kind).RowsStartingIn(span.fromSecond, span.toSecond)) {
        const Plan& plan = list.At(row);
        if (!RingsOn(plan, DayKindFor(span.date)) || !take(plan, span.date))
            continue;
        if (AddToPlayingQueue(plan, span.date))
            queued = true;
        else
            holdBack(plan, span.date);
    }
    return queued;
}

const DayKind& Scheduler::DayKindFor(const QDate& date) {
    auto it = m_dayKinds.find(date);
    if (it == m_dayKinds.end()) {
        if (m_dayKinds.size() >= 4)
            m_dayKinds.clear();
        it = m_dayKinds.insert(date, DayKindOn(m_lists, date));
    }
    return *it;
}

bool Scheduler::AddToPlayingQueue(const Plan& plan, const QDate& dueDate) {
    QueueTable& queue = m_lists.playing;
    const auto keyOf = [](const Plan& p) {
        return QString::number(static_cast<int>(p.kind)) + QLatin1Char('\n') + p.name;
    };
    if (m_queueKeysStale) {
        // Plans due together (thousands in a second) each look the key up instead of walking
        // the whole queue.
        m_queueKeys.clear();
        for (int row = 0; row < queue.RowCount(); ++row)
            m_queueKeys.insert(keyOf(queue.At(row).plan));
        m_queueKeysStale = false;
    }
    const QString key = keyOf(plan);
    if (m_queueKeys.contains(key))
        return false; // waiting or playing already
    m_queueKeys.insert(key);
    m_appending = true;
    QueueEntry entry{NewQueueEntryId(), plan, dueDate.isValid() ? dueDate : m_clock.now().date()};
    entry.plan.status = Status::Waiting;
    queue.Append(std::move(entry));
    m_appending = false;
    return true;
}

QString Scheduler::UpcomingMusic(const QDate& date, int secondOfDay, int seconds) {
    static const Kind kinds[] = {Kind::Once, Kind::Day, Kind::Week, Kind::Month};
    constexpr int kLastSecond = 86399;
    // Local seconds counted on from now; a daylight-saving change within them only makes the
    // hint a second or an hour wrong, which costs a missed preload at worst.
    struct Range {
        QDate date;
        int from, to;
    };
    const int end = secondOfDay + seconds;
    const Range ranges[] = {{date, secondOfDay + 1, qMin(end, kLastSecond)},
                            {date.addDays(1), 0, end - kLastSecond - 1}};
    for (const Range& range : ranges) {
        int best = INT_MAX; // the earliest due second found; ties go to the earlier pass
        QString music;
        for (Kind kind : kinds) {
            if (kind != Kind::Once && IsHolidayToday(range.date))
                break;
            for (const auto& [second, row] : indexOf(kind).EntriesIn(range.from, range.to)) {
                if (second >= best)
                    break;
                const Plan& plan = listOf(kind).At(row);
                if (RingsOn(plan, DayKindFor(range.date))) {
                    best = second;
                    music = plan.music;
                    break;
                }
            }
        }
        if (!music.isEmpty())
            return music;
    }
    return {};
}
