/*
 * Keeps (start second, row) pairs of one list, rebuilt lazily after any model change, and answers
 * range queries with two binary searches. EntriesIn returns a view into the kept vector, which the
 * next rebuild clears and refills.
 */
#include "core/schedule/PlanStartIndex.h"

#include "core/model/uPlanLists.h"

#include <algorithm>
#include <climits>

PlanStartIndex::PlanStartIndex(PlanTable& list, QObject* parent) : QObject(parent), m_list(list) {
    const auto stale = [this] { m_stale = true; };
    connect(&list, &QAbstractItemModel::modelReset, this, stale);
    connect(&list, &QAbstractItemModel::rowsInserted, this, stale);
    connect(&list, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(&list, &QAbstractItemModel::rowsMoved, this, stale);
    connect(&list, &QAbstractItemModel::dataChanged, this, stale);
    connect(&list, &QAbstractItemModel::layoutChanged, this, stale);
}

void PlanStartIndex::rebuild() {
    m_entries.clear();
    const int rows = m_list.RowCount();
    m_entries.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const QTime& begin = m_list.At(r).begin;
        if (begin.isValid())
            m_entries.emplace_back(begin.msecsSinceStartOfDay() / 1000, r);
    }
    if (!std::is_sorted(m_entries.begin(), m_entries.end())) // loaded by start time already
        std::sort(m_entries.begin(), m_entries.end());
    m_stale = false;
}

std::span<const std::pair<int, int>> PlanStartIndex::EntriesIn(int fromSecond, int toSecond) {
    if (m_stale)
        rebuild();
    // Rows are never negative and never reach INT_MAX, so these bounds take in every row at both
    // end seconds: with entries (10,3), (10,7) and (12,1), the range 10 to 10 yields rows 3 and 7.
    const auto first =
        std::lower_bound(m_entries.begin(), m_entries.end(), std::make_pair(fromSecond, -1));
    const auto last = std::upper_bound(first, m_entries.end(), std::make_pair(toSecond, INT_MAX));
    return {first, last};
}

std::vector<int> PlanStartIndex::RowsStartingIn(int fromSecond, int toSecond) {
    std::vector<int> rows;
    for (const auto& entry : EntriesIn(fromSecond, toSecond))
        rows.push_back(entry.second);
    // Within a single second the pairs are already ordered by row.
    if (fromSecond != toSecond) // a span of several seconds: back to row order
        std::sort(rows.begin(), rows.end());
    return rows;
}
