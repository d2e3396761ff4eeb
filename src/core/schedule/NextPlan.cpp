/*
 * Tracks the plan that will sound next today. Any change to a plan list marks that list's cached
 * rows stale and queues one deferred Update. Update refreshes the stale rows and predicts the
 * queue again when something changed or a minute passed. It then picks the first sounding row
 * after the current second, which applyHold may move behind a held queue head; changed() is
 * emitted only when the result differs.
 */
#include "core/schedule/NextPlan.h"

#include "core/Clock.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/PlanStartIndex.h"

#include <QTimer>

#include <algorithm>
#include <climits>

NextPlan::NextPlan(const PlanLists& lists, const Clock& clock, MusicLengthFn length,
                   QObject* parent)
    : QObject(parent), m_lists(lists), m_clock(clock), m_length(std::move(length)) {
    const TVirtualTreeAdapter* watched[] = {&lists.once,  &lists.day,     &lists.week,
                                            &lists.month, &lists.holiday, &lists.rules};
    // Indexes 0 to 3 match m_rowsStale for the one-time, daily, weekly and monthly lists; holidays
    // (the fifth) and rules (the sixth) both map to 4, the day-kind flag.
    for (int k = 0; k < 6; ++k) {
        const auto stale = [this, k] { markStale(qMin(k, 4)); }; // 4: the day's holiday or rule
        const TVirtualTreeAdapter* list = watched[k];
        connect(list, &QAbstractItemModel::modelReset, this, stale);
        connect(list, &QAbstractItemModel::rowsInserted, this, stale);
        connect(list, &QAbstractItemModel::rowsRemoved, this, stale);
        connect(list, &QAbstractItemModel::rowsMoved, this, stale);
        connect(list, &QAbstractItemModel::dataChanged, this, stale);
        connect(list, &QAbstractItemModel::layoutChanged, this, stale);
    }
}

void NextPlan::markStale(int kind) {
    if (kind < 4)
        m_rowsStale[kind] = true;
    else
        m_holidayStale = true;
    queueUpdate();
}

void NextPlan::queueUpdate() {
    // A reload touches a list several times: one update once the changes are done.
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    // A zero timeout runs the update from the event loop, after the current changes return; the
    // flag is cleared before Update so that changes made during it queue another.
    QTimer::singleShot(0, this, [this] {
        m_updateQueued = false;
        Update();
    });
}

bool NextPlan::refreshRows(const QDateTime& now) {
    const QDate today = now.date();
    if (today != m_date) {
        m_date = today;
        m_holidayStale = true;
        std::fill(std::begin(m_rowsStale), std::end(m_rowsStale), true);
    }
    bool changed = false;
    if (m_holidayStale) {
        DayKind kind = DayKindOn(m_lists, today);
        if (kind != m_dayKind) {
            m_dayKind = std::move(kind);
            m_holiday = m_dayKind.holiday.has_value();
            m_holidayName = m_holiday ? m_dayKind.holiday->name : QString();
            changed = true;
            // The marks of the recurring plans change with it.
            std::fill(std::begin(m_rowsStale) + 1, std::end(m_rowsStale), true);
        }
        m_holidayStale = false;
    }
    const PlanTable* lists[] = {&m_lists.once, &m_lists.day, &m_lists.week, &m_lists.month};
    for (int k = 0; k < 4; ++k) {
        if (!m_rowsStale[k])
            continue;
        // The one-time rows depend on m_passedBefore, which markPassed updates before this runs in
        // Update.
        m_rows[k] = ListRowsOn(static_cast<PlanKind>(k), *lists[k], m_dayKind, m_passedBefore);
        m_rowsStale[k] = false;
        changed = true;
    }
    return changed;
}

void NextPlan::markPassed(const QDateTime& now) {
    const int passedBefore = PassedBefore(now.date(), now);
    if (passedBefore == m_passedBefore)
        return;
    // The one-time rows are worked out again when the clock passed (or went back over) the
    // start of one of them.
    const int low = qMin(passedBefore, m_passedBefore);
    const int high = qMax(passedBefore, m_passedBefore);
    m_passedBefore = passedBefore;
    // With an old value of 36000 and a new one of 36005, a one-time row planned at 36002 lies in
    // [36000, 36005) and marks the one-time rows stale; one planned at 36005 does not.
    for (const PreviewRow& row : m_rows[0]) {
        if (low <= row.plannedStart && row.plannedStart < high) {
            m_rowsStale[0] = true;
            break;
        }
    }
}

void NextPlan::Update() {
    const QDateTime now = m_clock.now();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const DayKind hadKind = m_dayKind;
    markPassed(now);
    // qAbs also forces a walk when the clock is set back by more than a minute.
    if (refreshRows(now) || qAbs(nowMs - m_walkedAt) >= kRecheckSeconds * 1000LL) {
        std::vector<PreviewRow>* const byKind[4] = {&m_rows[0], &m_rows[1], &m_rows[2], &m_rows[3]};
        const std::vector<PreviewRow*> order = QueueOrder(byKind);
        PredictQueue(order, m_length);
        m_walkedAt = nowMs;
        // The pointers into m_rows stay valid, since m_rows is reassigned only when refreshRows
        // returns true, which also rebuilds this list.
        m_sounding.clear();
        for (const PreviewRow* row : order) {
            if (row->sounds())
                m_sounding.emplace_back(row->predictedStart, row);
        }
    }

    const int nowSecond = now.time().msecsSinceStartOfDay() / 1000;
    // The first that starts after this second.
    const auto it = std::upper_bound(m_sounding.begin(), m_sounding.end(), nowSecond,
                                     [](int second, const auto& e) { return second < e.first; });
    const PreviewRow* best = applyHold(it != m_sounding.end() ? it->second : nullptr, now);
    bool moved = hadKind != m_dayKind;
    const int left = best ? best->predictedStart - nowSecond : 0;
    if ((best != nullptr) != m_hasNext || left != m_secondsToGo)
        moved = true;
    // m_next is a copy, so the shown row survives later rebuilds of m_rows and m_held.
    if (best && !(best->plan == m_next.plan && best->predictedStart == m_next.predictedStart &&
                  best->marks == m_next.marks && best->delaySeconds == m_next.delaySeconds)) {
        m_next = *best;
        moved = true;
    }
    m_hasNext = best != nullptr;
    if (m_heldBack != (best == &m_held)) {
        m_heldBack = best == &m_held;
        moved = true;
    }
    m_secondsToGo = left;
    if (moved)
        emit changed();
}

void NextPlan::setHoldUntil(const QDateTime& until) {
    if (until == m_holdUntil)
        return;
    m_holdUntil = until;
    queueUpdate();
}

const PreviewRow* NextPlan::applyHold(const PreviewRow* best, const QDateTime& now) {
    const QueueTable& queue = m_lists.playing;
    // The hold applies only while it lies later today and something is queued.
    if (!m_holdUntil.isValid() || m_holdUntil <= now || m_holdUntil.date() != now.date() ||
        queue.RowCount() == 0)
        return best;
    const int holdSecond = m_holdUntil.time().msecsSinceStartOfDay() / 1000;
    const QString heldName = queue.At(0).plan.name;
    // With two or more queued rows, the row behind the head is shown even if another plan is
    // predicted earlier; with the head alone, the predicted plan moves only if it would start
    // before the hold ends.
    if (queue.RowCount() > 1) {
        // The row waiting behind the held head starts when the hold ends.
        const Plan& waiting = queue.At(1).plan;
        m_held = PreviewRow();
        m_held.plan = waiting;
        m_held.plannedStart = SecondOfDay(waiting.begin);
        m_held.plannedEnd = SecondOfDay(waiting.end);
    } else if (best && best->predictedStart < holdSecond) {
        m_held = *best;
    } else {
        return best;
    }
    m_held.predictedStart = holdSecond;
    m_held.marks &= ~kMarkDelayed;
    m_held.delaySeconds = 0;
    m_held.setNote(&PreviewNotes::delayedBehind, {});
    // A row planned at 36000 under a hold to 36090 shows 90 seconds of delay, naming the head's
    // plan; a negative plannedStart gets no delay.
    if (m_held.plannedStart >= 0 && holdSecond > m_held.plannedStart) {
        m_held.marks |= kMarkDelayed;
        m_held.delaySeconds = holdSecond - m_held.plannedStart;
        m_held.setNote(&PreviewNotes::delayedBehind, heldName);
    }
    return &m_held;
}
