#include "core/schedule/PlanStartIndex.h"

#include "core/model/uPlanData.h"
#include "core/model/uVirtualTreeHelper.h"

#include <algorithm>
#include <climits>

PlanStartIndex::PlanStartIndex(TVirtualTreeAdapter& list, QObject* parent)
    : QObject(parent), m_list(list) {
    const auto stale = [this] { m_stale = true; };
    connect(&list, &QAbstractItemModel::modelReset, this, stale);
    connect(&list, &QAbstractItemModel::rowsInserted, this, stale);
    connect(&list, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(&list, &QAbstractItemModel::rowsMoved, this, stale);
    connect(&list, &QAbstractItemModel::dataChanged, this, stale);
    connect(&list, &QAbstractItemModel::layoutChanged, this, stale);
}

int PlanStartIndex::SecondOfDay(const QString& time) {
    if (time.size() != 8 || time.at(2) != QLatin1Char(':') || time.at(5) != QLatin1Char(':'))
        return -1;
    int fields[3];
    for (int f = 0; f < 3; ++f) {
        const char16_t hi = time.at(f * 3).unicode(), lo = time.at(f * 3 + 1).unicode();
        if (hi < u'0' || hi > u'9' || lo < u'0' || lo > u'9')
            return -1;
        fields[f] = (hi - u'0') * 10 + (lo - u'0');
    }
    if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59)
        return -1;
    return fields[0] * 3600 + fields[1] * 60 + fields[2];
}

void PlanStartIndex::rebuild() {
    m_entries.clear();
    const int rows = m_list.RowCount();
    m_entries.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        const int second = SecondOfDay(m_list.GetNodeOnRow(r)->value[kPlanCellBegin]);
        if (second >= 0)
            m_entries.emplace_back(second, r);
    }
    if (!std::is_sorted(m_entries.begin(), m_entries.end())) // loaded by start time already
        std::sort(m_entries.begin(), m_entries.end());
    m_stale = false;
}

std::span<const std::pair<int, int>> PlanStartIndex::EntriesIn(int fromSecond, int toSecond) {
    if (m_stale)
        rebuild();
    const auto first =
        std::lower_bound(m_entries.begin(), m_entries.end(), std::make_pair(fromSecond, -1));
    const auto last = std::upper_bound(first, m_entries.end(), std::make_pair(toSecond, INT_MAX));
    return {first, last};
}

std::vector<int> PlanStartIndex::RowsStartingIn(int fromSecond, int toSecond) {
    std::vector<int> rows;
    for (const auto& entry : EntriesIn(fromSecond, toSecond))
        rows.push_back(entry.second);
    if (fromSecond != toSecond) // a span of several seconds: back to row order
        std::sort(rows.begin(), rows.end());
    return rows;
}
