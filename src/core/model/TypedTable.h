#pragma once

#include "core/model/uVirtualTreeHelper.h"

#include <utility>
#include <vector>

// A list of typed rows with the display side of TVirtualTreeAdapter: the shown texts are made
// from the row by a cell function when a view asks for them. Each row keeps the number (序号)
// it was given when it was added, which moves with it when the list is sorted.
template <class Row> class TypedTable : public TVirtualTreeAdapter {
public:
    // The shown text of column `col` of a row with its number.
    using CellFunction = QString (*)(const Row& row, int number, int col);

    explicit TypedTable(CellFunction cell, bool isSort = true, QObject* parent = nullptr)
        : TVirtualTreeAdapter(isSort, parent), m_cell(cell) {}

    int RowCount() const override { return static_cast<int>(m_rows.size()); }
    // The row at a position; the position must exist.
    const Row& At(int row) const { return m_rows[row].row; }
    // The row at a position; nullptr outside the list.
    const Row* Find(int row) const {
        return row >= 0 && row < RowCount() ? &m_rows[row].row : nullptr;
    }
    int Number(int row) const { return row >= 0 && row < RowCount() ? m_rows[row].number : 0; }
    // The first position whose row satisfies pred; -1 when none does.
    template <class Pred> int IndexWhere(Pred pred) const {
        for (int r = 0; r < RowCount(); ++r)
            if (pred(m_rows[r].row))
                return r;
        return -1;
    }

    void Clear() override {
        if (m_rows.empty())
            return;
        beginRemoveRows(QModelIndex(), 0, RowCount() - 1);
        m_rows.clear();
        endRemoveRows();
    }
    // Replaces every row in one update bracket, numbered from 1 in the given order or with
    // the given numbers (one for each row).
    void Assign(std::vector<Row> rows, const std::vector<int>& numbers = {}) {
        BeginUpdate();
        Clear();
        if (!rows.empty()) {
            beginInsertRows(QModelIndex(), 0, static_cast<int>(rows.size()) - 1);
            m_rows.reserve(rows.size());
            const bool given = numbers.size() == rows.size();
            for (size_t i = 0; i < rows.size(); ++i)
                m_rows.push_back(
                    {given ? numbers[i] : static_cast<int>(i) + 1, std::move(rows[i])});
            endInsertRows();
        }
        EndUpdate();
    }
    // Appends a row numbered by the new row count.
    void Append(Row row) {
        BeginUpdate();
        const int at = RowCount();
        beginInsertRows(QModelIndex(), at, at);
        m_rows.push_back({at + 1, std::move(row)});
        endInsertRows();
        EndUpdate();
    }
    void RemoveAt(int row) {
        if (row < 0 || row >= RowCount())
            return;
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    // Changes one row in place: change(Row&).
    template <class Change> void Update(int row, Change change) {
        if (row < 0 || row >= RowCount())
            return;
        change(m_rows[row].row);
        announceChanged(row);
    }

protected:
    QString cellText(int col, int row) const override {
        return m_cell(m_rows[row].row, m_rows[row].number, col);
    }
    void reorderRows(const std::vector<int>& newOrder) override {
        std::vector<Entry> sorted;
        sorted.reserve(m_rows.size());
        for (int from : newOrder)
            sorted.push_back(std::move(m_rows[from]));
        m_rows = std::move(sorted);
    }

private:
    struct Entry {
        int number;
        Row row;
    };
    std::vector<Entry> m_rows;
    CellFunction m_cell;
};
