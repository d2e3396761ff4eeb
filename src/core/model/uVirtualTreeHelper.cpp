/*
 * Implements the Qt table-model side of TVirtualTreeAdapter: columns, sorting and update brackets,
 * with row texts and row moves supplied by the subclass through cellText and reorderRows.
 * BeginUpdate and EndUpdate nest by a depth count. Only closing the outermost bracket sorts and
 * announces the rows, and announceChanged stays quiet while a bracket is open. Sorting reads every
 * key once, orders row positions stably with CompareCells, lets the subclass move its rows, then
 * remaps persistent indexes so they follow their rows.
 */
#include "core/model/uVirtualTreeHelper.h"

#include <algorithm>
#include <cmath>

TVirtualTreeAdapter::TVirtualTreeAdapter(bool isSort, QObject* parent)
    : QAbstractTableModel(parent), m_isSort(isSort) {}

TVirtualTreeAdapter::~TVirtualTreeAdapter() = default;

void TVirtualTreeAdapter::BeginUpdate() {
    ++m_updateDepth;
}

void TVirtualTreeAdapter::EndUpdate() {
    // An unmatched EndUpdate is ignored, so the depth never goes below zero.
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0) {
        // When there is nothing to sort, sortRows still announces every row as changed, so closing
        // a bracket always refreshes views.
        sortRows();
        emit updateFinished();
    }
}

void TVirtualTreeAdapter::AddColumn(const QString& text, bool isVisible) {
    // The new column goes last; its index is the old count.
    const int at = ColumnCount();
    beginInsertColumns(QModelIndex(), at, at);
    m_columns.push_back({text, isVisible});
    endInsertColumns();
    emit columnsChanged();
}

void TVirtualTreeAdapter::ClearColumns() {
    if (!m_columns.empty()) {
        beginRemoveColumns(QModelIndex(), 0, ColumnCount() - 1);
        m_columns.clear();
        endRemoveColumns();
    }
    // columnsChanged is emitted even when there were no columns to remove.
    emit columnsChanged();
}

QString TVirtualTreeAdapter::GetCell(int col, int row) const {
    if (col < 0 || row < 0 || row >= RowCount())
        return {};
    return cellText(col, row);
}

void TVirtualTreeAdapter::announceChanged(int row) {
    // Inside a bracket the whole range is announced once when the bracket closes.
    if (m_updateDepth == 0 && ColumnCount() > 0 && row >= 0 && row < RowCount())
        emit dataChanged(index(row, 0), index(row, ColumnCount() - 1));
}

void TVirtualTreeAdapter::HeaderClick(int column, Qt::MouseButton button) {
    // Only a left click on a valid column of a sortable list sorts.
    if (!m_isSort || button != Qt::LeftButton || column < 0 || column >= ColumnCount())
        return;
    m_sortColumn = column;
    // The order flips on every click, even on a newly chosen column. E.g. when the order is
    // ascending, a click on any column sorts descending.
    m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    emit sortChanged(m_sortColumn, m_sortOrder);
    sortRows();
}

// Unlike HeaderClick, it ignores isSort and accepts any column. An out-of-range column only
// refreshes the rows.
void TVirtualTreeAdapter::SetSort(int column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
    emit sortChanged(m_sortColumn, m_sortOrder);
    sortRows();
}

// Digits with at most one inner point: "12" and "3.5" pass; "", ".5", "5.", "1.2.3" and "-1" fail.
bool TVirtualTreeAdapter::IsNumericText(const QString& text) {
    if (text.isEmpty() || text.front() == QLatin1Char('.') || text.back() == QLatin1Char('.'))
        return false;
    int points = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            if (++points > 1)
                return false;
        } else if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

int TVirtualTreeAdapter::CompareCells(const QString& a, const QString& b) {
    if (IsNumericText(a) && IsNumericText(b)) {
        // The difference rounded half to even: below one half counts as equal.
        const double diff = std::nearbyint(a.toDouble() - b.toDouble());
        // E.g. "10" against "9.6" gives 0.4, rounded to 0, so equal; "10" against "9.4" gives 0.6,
        // rounded to 1.
        return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
    }
    // Letters a-z fold to A-Z; every other character compares by its UTF-16 value.
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        ushort ca = a.at(i).unicode();
        ushort cb = b.at(i).unicode();
        // E.g. "abc" equals "ABC". "a" sorts before "_", since it folds to 65, below 95.
        if (ca >= 'a' && ca <= 'z')
            ca -= 32;
        if (cb >= 'a' && cb <= 'z')
            cb -= 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter one sorts first.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void TVirtualTreeAdapter::sortRows() {
    const int rows = RowCount();
    // With no valid sort column or fewer than two rows, nothing moves, but the rows are still
    // announced as changed.
    if (m_sortColumn < 0 || m_sortColumn >= ColumnCount() || rows < 2) {
        if (rows > 0 && ColumnCount() > 0)
            emit dataChanged(index(0, 0), index(rows - 1, ColumnCount() - 1));
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes are read before the rows move, to be remapped afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<QString> keys;
    keys.reserve(rows);
    for (int r = 0; r < rows; ++r)
        keys.push_back(cellText(m_sortColumn, r));
    std::vector<int> order(rows);
    for (int r = 0; r < rows; ++r)
        order[r] = r;
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    // stable_sort keeps rows with equal keys in their current order, e.g. plans of the same status
    // keep their earlier order.
    std::stable_sort(order.begin(), order.end(), [&keys, ascending](int x, int y) {
        const int c = CompareCells(keys[x], keys[y]);
        return ascending ? c < 0 : c > 0;
    });
    // order[i] is the old position of the row that moves to position i.
    reorderRows(order);

    if (!before.isEmpty()) {
        std::vector<int> newRow(rows);
        // Inverts order: e.g. order {2,0,1} gives newRow {1,2,0}.
        for (int i = 0; i < rows; ++i)
            newRow[order[i]] = i;
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& idx : before)
            after << index(newRow[idx.row()], idx.column());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TVirtualTreeAdapter::rowCount(const QModelIndex& parent) const {
    // A flat table: only the root has rows.
    return parent.isValid() ? 0 : RowCount();
}

int TVirtualTreeAdapter::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant TVirtualTreeAdapter::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid() || idx.column() < 0)
        return {};
    // Display, tooltip and edit roles all give the cell text.
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole)
        return GetCell(idx.column(), idx.row());
    return {};
}

QVariant TVirtualTreeAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
        return {};
    // Only the caption is given as header data.
    if (role == Qt::DisplayRole)
        return m_columns[section].text;
    return {};
}
