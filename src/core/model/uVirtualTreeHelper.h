#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <vector>

// The display side of one list: its columns, its header-click sort and the text of its cells,
// made from the typed rows of a subclass (TypedTable). Rows are addressed by their position in
// the current display order.
class TVirtualTreeAdapter : public QAbstractTableModel {
    Q_OBJECT
public:
    struct ColumnInfo {
        QString text;
        bool visible = true;
    };

    explicit TVirtualTreeAdapter(bool isSort = true, QObject* parent = nullptr);
    ~TVirtualTreeAdapter() override;

    // --- the list interface ---
    virtual void Clear() = 0;
    void BeginUpdate();
    void EndUpdate();
    bool InUpdate() const { return m_updateDepth > 0; }
    void AddColumn(const QString& text, bool isVisible);
    void ClearColumns();
    // The shown text of a cell; empty outside the list.
    QString GetCell(int col, int row) const;
    virtual int RowCount() const = 0;
    bool IsSort() const { return m_isSort; }
    void SetIsSort(bool isSort) { m_isSort = isSort; }

    int ColumnCount() const { return static_cast<int>(m_columns.size()); }
    const ColumnInfo& Column(int index) const { return m_columns.at(index); }

    // Header-click sort: acts only when sorting is on, the button is the left one and a column
    // was hit (column >= 0). The clicked column becomes the sort column and the direction flips
    // on every click; then all rows are sorted, stably.
    void HeaderClick(int column, Qt::MouseButton button);
    int SortColumn() const { return m_sortColumn; }
    Qt::SortOrder SortDirection() const { return m_sortOrder; }
    // Sets the kept sort column and direction and sorts again (-1: no sort column).
    void SetSort(int column, Qt::SortOrder order);

    // The sort comparison of two cell texts: <0, 0 or >0.
    static int CompareCells(const QString& a, const QString& b);
    // Digits and at most one inner point, not empty: 12, 3.5, 007 (not -3, .5, 5., 1.2.3).
    static bool IsNumericText(const QString& text);

    // --- Qt model interface ---
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

signals:
    // The column layout changed (captions, shown flags).
    void columnsChanged();
    // The sort column or direction changed.
    void sortChanged(int column, Qt::SortOrder order);
    // The outermost update bracket ended (a list reload is one bracket): one signal for the
    // many row signals of a reload.
    void updateFinished();

protected:
    // The text of a cell of a row that exists.
    virtual QString cellText(int col, int row) const = 0;
    // Puts the rows in the given order: newOrder[i] is the old position of the row now at i.
    virtual void reorderRows(const std::vector<int>& newOrder) = 0;
    // Announces a reload inside or outside an update bracket.
    void announceChanged(int row);
    void sortRows();

private:
    std::vector<ColumnInfo> m_columns;
    bool m_isSort = true;
    int m_updateDepth = 0;
    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};
