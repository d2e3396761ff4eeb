#pragma once

#include <QColor>
#include <QPointer>
#include <QTreeView>

#include <functional>

#include "core/model/uVirtualTreeHelper.h"

// A flat list view over a grid model: 30 px rows and header, grid lines, banded rows, whole-row
// selection, a tooltip only for a cell text that does not fit, the light-green hot row under
// the pointer, a text colour rule, and header clicks handed to the model's sort.
//
// Row commands act on the focused row, so the view never makes a row focused that the user did
// not choose: gaining focus, a reload or a removed row leave no row focused (Qt would quietly
// pick the first or the next one). A right click on a row focuses that row before its context
// menu opens; a click on empty space leaves no row focused. The focused row is drawn in the
// selection colour with a dark frame, so it cannot be taken for the hot row.
class GridTreeView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 30; // rows and header, in pixels

    explicit GridTreeView(QWidget* parent = nullptr);

    void setGridModel(TVirtualTreeAdapter* model);
    // The width of each column, in the model's column order (100 px for a column not given).
    void setColumnWidths(const QList<int>& widths);
    TVirtualTreeAdapter* gridModel() const { return m_grid; }

    // The focused row, or -1.
    int focusedRow() const;
    // Leaves no row focused or selected.
    void clearFocusedRow();

    // Colour of a cell's shown text, or an invalid colour to keep the list's colour.
    void setTextColorRule(std::function<QColor(const QString&)> rule) { m_colorRule = rule; }
    QColor textColorFor(const QString& text) const;

    // The text shown for a cell in place of its stored text (the model is not changed).
    using DisplayTextRule = std::function<QString(int row, int column, const QString& text)>;
    void setDisplayTextRule(DisplayTextRule rule);
    QString displayText(const QModelIndex& index) const;

    // The column of this caption takes the width the other columns leave free, never less than
    // its own width; once the user resizes it by hand, it keeps the user's width.
    void setElasticColumn(const QString& caption);
    int elasticColumn() const { return m_elastic; }

    // The row under the pointer, or -1.
    int hotRow() const { return m_hotRow; }
    static QColor hotRowColor() { return QColor(174, 211, 142); }
    static QColor focusFrameColor() { return QColor(31, 78, 140); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    bool viewportEvent(QEvent* event) override;

private:
    int widthOf(int column) const;
    void applyColumns();
    void applySortIndicator();
    void setHotRow(int row);
    void fitElasticColumn();

    QPointer<TVirtualTreeAdapter> m_grid;
    QList<int> m_widths;
    std::function<QColor(const QString&)> m_colorRule;
    DisplayTextRule m_displayRule;
    int m_hotRow = -1;
    QString m_elasticCaption;
    int m_elastic = -1;
    bool m_elasticSetByUser = false;
    bool m_fitting = false;
};
