#pragma once

#include <QObject>
#include <QString>

#include <span>
#include <utility>
#include <vector>

class TVirtualTreeAdapter;

// The rows of one plan list ordered by start second, so that finding the plans that start in a
// given second costs a binary search instead of a walk over the list. Any change of the list
// (reload, rows added or removed, cells changed, re-sort) marks the index stale; it is rebuilt
// at the next look-up.
class PlanStartIndex : public QObject {
    Q_OBJECT
public:
    explicit PlanStartIndex(TVirtualTreeAdapter& list, QObject* parent = nullptr);

    // The rows whose start time lies in [fromSecond, toSecond] (seconds of the day), in row
    // order. Rows whose start time is not a valid "HH:mm:ss" text never match.
    std::vector<int> RowsStartingIn(int fromSecond, int toSecond);
    // (start second, row) of the same rows, ordered by start second, then row.
    std::span<const std::pair<int, int>> EntriesIn(int fromSecond, int toSecond);

    void Invalidate() { m_stale = true; }
    bool IsStale() const { return m_stale; }

    // The second of the day of an "HH:mm:ss" text; -1 for any other text.
    static int SecondOfDay(const QString& time);

private:
    void rebuild();

    TVirtualTreeAdapter& m_list;
    bool m_stale = true;
    std::vector<std::pair<int, int>> m_entries; // (start second, row), sorted
};
