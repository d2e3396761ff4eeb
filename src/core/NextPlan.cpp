/*
 * Tracks the next plan that will sound today and the seconds until it starts. Change signals from
 * the once, day, week, month and holiday lists mark today's preview stale and queue a single
 * Update on the event loop. Update builds the preview again only when it is stale or the date has
 * changed; otherwise it only searches the rows.
 */
#include "core/NextPlan.h"

#include "core/Clock.h"
#include "core/uPlanLists.h"

#include <QTimer>

#include <climits>

NextPlan::NextPlan(const PlanLists& lists, const Clock& clock, MusicLengthFn length,
                   QObject* parent)
    : QObject(parent), m_lists(lists), m_clock(clock), m_length(std::move(length)) {
    for (const TVirtualTreeAdapter* list :
         {&lists.once, &lists.day, &lists.week, &lists.month, &lists.holiday}) {
        connect(list, &QAbstractItemModel::modelReset, this, &NextPlan::markStale);
        connect(list, &QAbstractItemModel::rowsInserted, this, &NextPlan::markStale);
        connect(list, &QAbstractItemModel::rowsRemoved, this, &NextPlan::markStale);
        connect(list, &QAbstractItemModel::dataChanged, this, &NextPlan::markStale);
        connect(list, &QAbstractItemModel::layoutChanged, this, &NextPlan::markStale);
    }
}

void NextPlan::markStale() {
    m_stale = true;
    // A reload touches a list several times: one update once the changes are done.
    if (!m_updateQueued) {
        m_updateQueued = true;
        QTimer::singleShot(0, this, [this] {
            // The flag is cleared before Update runs, so a change made during Update queues
            // another one.
            m_updateQueued = false;
            Update();
        });
    }
}

void NextPlan::Update() {
    const QDateTime now = m_clock.now();
    bool moved = false;
    if (m_stale || m_today.date != now.date()) {
        m_today = PreviewDay(m_lists, now.date(), m_length);
        m_stale = false;
        moved = true;
    }
    // A row counts only when its predicted start is after this whole second. For example, at
    // 08:00:00.5 nowSecond is 28800, so a plan predicted for 28800 is no longer next.
    const int nowSecond = now.time().msecsSinceStartOfDay() / 1000;
    const PreviewRow* best = nullptr;
    for (const PreviewRow& row : m_today.rows) {
        if (row.sounds() && row.predictedStart > nowSecond &&
            (!best || row.predictedStart < best->predictedStart))
            best = &row;
    }
    const bool hadNext = m_hasNext;
    const int left = best ? best->predictedStart - nowSecond : 0;
    m_hasNext = best != nullptr;
    // When no row is left, m_next keeps the last plan and only hasNext tells the difference.
    if (best && !(best->plan == m_next.plan && best->predictedStart == m_next.predictedStart)) {
        m_next = *best;
        moved = true;
    }
    // While a plan waits, left falls by one each second, so an Update in a new second emits
    // changed().
    if (hadNext != m_hasNext || left != m_secondsToGo)
        moved = true;
    m_secondsToGo = left;
    if (moved)
        emit changed();
}
