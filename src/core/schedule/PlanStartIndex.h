#pragma once

#include <QObject>

#include <span>
#include <utility>
#include <vector>

class PlanTable;

// The rows of one plan list ordered by start second, so that finding the plans that start in a
// given second costs a binary search instead of a walk over the list. Any change of the list
// (reload, rows added or removed, rows changed, re-sort) marks the index stale; it is rebuilt
// at the next look-up.
class PlanStartIndex : public QObject {
    Q_OBJECT
public:
    explicit PlanStartIndex(PlanTable& list, QObject* parent = nullptr);

    // The rows whose start time lies in [fromSecond, toSecond] (seconds of the day), in row
    // order. Rows without a valid start time never match.
    std::vector<int> RowsStartingIn(int fromSecond, int toSecond);
    // (start second, row) of the same rows, ordered by start second, then row.
    std::span<const std::pair<int, int>> EntriesIn(int fromSecond, int toSecond);

    void Invalidate() { m_stale = true; }
    bool IsStale() const { return m_stale; }

private:
    void rebuild();

    PlanTable& m_list;
    bool m_stale = true;
    std::vector<std::pair<int, int>> m_entries; // (start second, row), sorted
};
