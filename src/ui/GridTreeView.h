#pragma once

#include <QColor>
#include <QPointer>
#include <QTreeView>

#include <functional>

#include "core/uVirtualTreeHelper.h"

// A flat list view over a grid model: 30 px rows and header, grid lines, banded rows, whole-row
// selection, a tooltip only for a cell text that does not fit, the light-green hot row under
// the pointer, a text colour rule, and header clicks handed to the model's sort. A right click
// opens the context menu without moving the focused row.
class GridTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit GridTreeView(QWidget* parent = nullptr);

    void setGridModel(TVirtualTreeAdapter* model);
    TVirtualTreeAdapter* gridModel() const { return m_grid; }

    // The focused row, or -1.
    int focusedRow() const;

    // Colour of a cell's text, or an invalid colour to keep the list's colour.
    void setTextColorRule(std::function<QColor(const QString&)> rule) { m_colorRule = rule; }
    QColor textColorFor(const QString& text) const;

    // The row under the pointer, or -1.
    int hotRow() const { return m_hotRow; }
    static QColor hotRowColor() { return QColor(174, 211, 142); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColumns();
    void applySortIndicator();
    void setHotRow(int row);

    QPointer<TVirtualTreeAdapter> m_grid;
    std::function<QColor(const QString&)> m_colorRule;
    int m_hotRow = -1;
};
