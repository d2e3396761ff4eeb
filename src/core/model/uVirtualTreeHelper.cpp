#include "core/model/uVirtualTreeHelper.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

TVirtualTreeAdapter::TVirtualTreeAdapter(bool isSort, QObject* parent)
    : QAbstractTableModel(parent), m_isSort(isSort) {}

TVirtualTreeAdapter::~TVirtualTreeAdapter() = default;

void TVirtualTreeAdapter::Clear() {
    if (m_rows.empty())
        return;
    beginRemoveRows(QModelIndex(), 0, RowCount() - 1);
    m_rows.clear();
    endRemoveRows();
}

void TVirtualTreeAdapter::BeginUpdate() {
    ++m_updateDepth;
}

void TVirtualTreeAdapter::EndUpdate() {
    if (m_updateDepth == 0)
        return;
    if (--m_updateDepth == 0) {
        sortRows();
        emit updateFinished();
    }
}

void TVirtualTreeAdapter::AddColumn(const QString& text, int width, bool isVisible) {
    if (ColumnCount() >= TGridData::kCellCount)
        return; // the text of column c is cell c, so there is no room for more
    const int at = ColumnCount();
    beginInsertColumns(QModelIndex(), at, at);
    m_columns.push_back({text, width, isVisible});
    endInsertColumns();
    emit columnsChanged();
}

void TVirtualTreeAdapter::ClearColumns() {
    if (!m_columns.empty()) {
        beginRemoveColumns(QModelIndex(), 0, ColumnCount() - 1);
        m_columns.clear();
        endRemoveColumns();
    }
    emit columnsChanged();
}

void TVirtualTreeAdapter::AddRow(int count) {
    if (count <= 0)
        return;
    BeginUpdate();
    const int first = RowCount();
    beginInsertRows(QModelIndex(), first, first + count - 1);
    m_rows.reserve(m_rows.size() + count);
    for (int i = 0; i < count; ++i)
        m_rows.push_back(std::make_unique<TGridData>());
    endInsertRows();
    EndUpdate();
}

void TVirtualTreeAdapter::DeleteRow(int pos) {
    if (pos < 0 || pos >= RowCount())
        return;
    beginRemoveRows(QModelIndex(), pos, pos);
    m_rows.erase(m_rows.begin() + pos);
    endRemoveRows();
}

PGridData TVirtualTreeAdapter::GetNodeOnRow(int row) const {
    if (row < 0 || row >= RowCount())
        return nullptr;
    return m_rows[row].get();
}

QString TVirtualTreeAdapter::GetCell(int col, int row) const {
    if (col < 0 || col >= TGridData::kCellCount)
        return {};
    const PGridData node = GetNodeOnRow(row);
    return node ? node->value[col] : QString();
}

void TVirtualTreeAdapter::SetCell(int col, int row, const QString& value) {
    if (col < 0 || col >= TGridData::kCellCount)
        return;
    const PGridData node = GetNodeOnRow(row);
    if (!node)
        return;
    node->value[col] = value;
    if (m_updateDepth == 0 && col < ColumnCount())
        emit dataChanged(index(row, col), index(row, col));
    // Inside a bracket the whole range is announced once when the bracket closes.
}

void TVirtualTreeAdapter::HeaderClick(int column, Qt::MouseButton button) {
    if (!m_isSort || button != Qt::LeftButton || column < 0 || column >= ColumnCount())
        return;
    m_sortColumn = column;
    m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    emit sortChanged(m_sortColumn, m_sortOrder);
    sortRows();
}

void TVirtualTreeAdapter::SetSort(int column, Qt::SortOrder order) {
    m_sortColumn = column;
    m_sortOrder = order;
    emit sortChanged(m_sortColumn, m_sortOrder);
    sortRows();
}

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
        return diff < 0 ? -1 : (diff > 0 ? 1 : 0);
    }
    // Letters a-z fold to A-Z; every other character compares by its UTF-16 value.
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        ushort ca = a.at(i).unicode();
        ushort cb = b.at(i).unicode();
        if (ca >= 'a' && ca <= 'z')
            ca -= 32;
        if (cb >= 'a' && cb <= 'z')
            cb -= 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void TVirtualTreeAdapter::sortRows() {
    if (m_sortColumn < 0 || m_sortColumn >= TGridData::kCellCount || m_rows.size() < 2) {
        if (!m_rows.empty() && ColumnCount() > 0)
            emit dataChanged(index(0, 0), index(RowCount() - 1, ColumnCount() - 1));
        return;
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<const TGridData*> oldOrder;
    oldOrder.reserve(m_rows.size());
    for (const auto& r : m_rows)
        oldOrder.push_back(r.get());

    const int col = m_sortColumn;
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    std::stable_sort(m_rows.begin(), m_rows.end(), [col, ascending](const auto& x, const auto& y) {
        const int c = CompareCells(x->value[col], y->value[col]);
        return ascending ? c < 0 : c > 0;
    });

    if (!before.isEmpty()) {
        std::unordered_map<const TGridData*, int> newRow;
        newRow.reserve(m_rows.size());
        for (int i = 0; i < RowCount(); ++i)
            newRow.emplace(m_rows[i].get(), i);
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& idx : before)
            after << index(newRow.at(oldOrder[idx.row()]), idx.column());
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TVirtualTreeAdapter::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : RowCount();
}

int TVirtualTreeAdapter::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant TVirtualTreeAdapter::data(const QModelIndex& idx, int role) const {
    if (!idx.isValid() || idx.column() < 0)
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::EditRole)
        return GetCell(idx.column(), idx.row());
    return {};
}

QVariant TVirtualTreeAdapter::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].text;
    return {};
}
