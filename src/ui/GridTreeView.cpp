/*
 * Turns a QTreeView into a flat grid over a TVirtualTreeAdapter. A private delegate paints each
 * cell through the view's display-text and colour rules, marks the focused and hot rows, and draws
 * grid lines. The view keeps the focused row, hot row, column widths and sort indicator in step
 * with the model. The model's columnsChanged and sortChanged signals rerun applyColumns and
 * applySortIndicator, and header clicks go to the model's HeaderClick. The elastic column is
 * refitted on viewport resizes and on resizes of other sections; m_fitting keeps the view's own
 * resizes from looking like hand resizes.
 */
#include "ui/GridTreeView.h"

#include "core/model/uVirtualTreeHelper.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

constexpr int kRowHeight = GridTreeView::kRowHeight;

// Paints grid lines and the colour rule, sizes rows at 30 px, and shows a tooltip only when
// the cell's text is cut.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(GridTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

    // Keeps the style's width but fixes the height at 30 px, matching the fixed header height and
    // the uniform row heights set in the constructor.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(kRowHeight);
        return s;
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // The cell shows the display-rule text, not the model's text, and the colour rule is asked
        // about that shown text.
        option->text = m_view->displayText(index);
        // Only the focused row is drawn selected; the hot row gets its own background.
        if (index.row() == m_view->focusedRow())
            option->state |= QStyle::State_Selected;
        else
            option->state &= ~QStyle::State_Selected;
        // The hot background is used only off the focused row, so the focused row keeps its
        // selection look.
        if (index.row() == m_view->hotRow() && !(option->state & QStyle::State_Selected))
            option->backgroundBrush = GridTreeView::hotRowColor();
        const QColor c = m_view->textColorFor(option->text);
        if (c.isValid()) {
            // Both colour roles are set, so a coloured cell keeps its colour in the focused row.
            option->palette.setColor(QPalette::Text, c);
            option->palette.setColor(QPalette::HighlightedText, c);
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        // Drawn after the normal paint: a light grey bottom and right edge on every cell, which
        // together form the grid lines.
        painter->setPen(QColor(210, 214, 220));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && index.isValid()) {
            const QString text = m_view->displayText(index);
            // The shown text plus 12 px of padding is compared with the cell width. A 95 px text
            // in a 100 px cell needs 107 and gets a tooltip; an 80 px text needs 92 and gets none.
            const int needed = option.fontMetrics.horizontalAdvance(text) + 12;
            if (text.isEmpty() || needed <= option.rect.width()) {
                // Returning true hides any tooltip left over from another cell and keeps the base
                // class from showing one of its own.
                QToolTip::hideText();
                event->ignore();
                return true;
            }
            QToolTip::showText(event->globalPos(), text, view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    GridTreeView* m_view;
};

} // namespace

GridTreeView::GridTreeView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setFrameShape(QFrame::NoFrame);
    // Without mouse tracking, mouseMoveEvent arrives only while a button is held, and the hot row
    // would not follow the pointer.
    setMouseTracking(true);
    setSortingEnabled(false); // sorting is the grid model's, driven by header clicks
    setContextMenuPolicy(Qt::CustomContextMenu);
    setItemDelegate(new GridDelegate(this));
    QFont f = font();
    f.setPointSize(10);
    setFont(f);
    header()->setFont(f);
    header()->setFixedHeight(kRowHeight);
    header()->setSectionsMovable(true);
    header()->setStretchLastSection(false);
    header()->setSortIndicatorShown(false);
    header()->setSectionsClickable(true);
    // A click is a press and release on one section; a drag that moved or resized a section
    // ends in neither, so it never sorts. The header flips its own indicator before it says so;
    // the model's sort then sets the indicator to the order it really applied.
    connect(header(), &QHeaderView::sectionResized, this, [this](int column) {
        // The view's own resizes set m_fitting and are ignored here, so only other resizes count.
        if (m_fitting)
            return;
        // A hand resize of the elastic column freezes its width. A resize of any other column lets
        // the elastic column take up the difference.
        if (column == m_elastic)
            m_elasticSetByUser = true;
        else
            fitElasticColumn();
    });
    connect(header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (m_grid)
            m_grid->HeaderClick(column, Qt::LeftButton);
        applySortIndicator();
    });
}

void GridTreeView::setGridModel(TVirtualTreeAdapter* model) {
    // Cuts every connection from the old model to this view, so its signals no longer reach the
    // handlers below.
    if (m_grid)
        disconnect(m_grid, nullptr, this, nullptr);
    m_grid = model;
    setModel(model);
    if (!model)
        return;
    connect(model, &TVirtualTreeAdapter::columnsChanged, this, &GridTreeView::applyColumns);
    connect(model, &TVirtualTreeAdapter::sortChanged, this, &GridTreeView::applySortIndicator);
    // A reset clears both the hot and the focused row. A removal clears only the hot row; the
    // focused row is handled in rowsAboutToBeRemoved.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        setHotRow(-1);
        clearFocusedRow();
    });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { setHotRow(-1); });
    // Applies the new model's columns and sort state now, since the signals above report only
    // later changes.
    applyColumns();
    applySortIndicator();
}

int GridTreeView::focusedRow() const {
    const QModelIndex idx = currentIndex();
    return idx.isValid() ? idx.row() : -1;
}

void GridTreeView::clearFocusedRow() {
    // There is no selection model before a model has been set.
    if (!selectionModel())
        return;
    selectionModel()->clearCurrentIndex();
    selectionModel()->clearSelection();
    viewport()->update();
}

QColor GridTreeView::textColorFor(const QString& text) const {
    return m_colorRule ? m_colorRule(text) : QColor();
}

void GridTreeView::setDisplayTextRule(DisplayTextRule rule) {
    m_displayRule = std::move(rule);
    viewport()->update();
}

QString GridTreeView::displayText(const QModelIndex& index) const {
    const QString text = index.data().toString();
    return m_displayRule ? m_displayRule(index.row(), index.column(), text) : text;
}

void GridTreeView::setColumnWidths(const QList<int>& widths) {
    m_widths = widths;
    applyColumns();
}

int GridTreeView::widthOf(int column) const {
    // A column beyond the given list falls back to 100 px.
    return m_widths.value(column, 100);
}

void GridTreeView::applyColumns() {
    if (!m_grid)
        return;
    // The flag stays set while widths are applied, so the sectionResized handler ignores them.
    m_fitting = true;
    m_elastic = -1;
    for (int i = 0; i < m_grid->ColumnCount(); ++i) {
        const auto& c = m_grid->Column(i);
        setColumnWidth(i, widthOf(i));
        setColumnHidden(i, !c.visible);
        // The elastic column is found again by caption among the visible columns; with duplicate
        // captions the last match wins.
        if (c.visible && c.text == m_elasticCaption)
            m_elastic = i;
    }
    m_fitting = false;
    // A new layout forgets any hand resize, so the elastic column is fitted again.
    m_elasticSetByUser = false;
    fitElasticColumn();
}

void GridTreeView::setElasticColumn(const QString& caption) {
    m_elasticCaption = caption;
    applyColumns();
}

void GridTreeView::fitElasticColumn() {
    if (!m_grid || m_elastic < 0 || m_elasticSetByUser || m_fitting)
        return;
    // The visible non-elastic sections are summed, and the elastic column gets the rest of the
    // viewport, never less than its configured width. With an 800 px viewport, 500 px of other
    // columns and a width of 150, it gets 300; with 700 px of others it stays at 150.
    int others = 0;
    for (int i = 0; i < header()->count(); ++i) {
        if (i != m_elastic && !header()->isSectionHidden(i))
            others += header()->sectionSize(i);
    }
    const int width = qMax(widthOf(m_elastic), viewport()->width() - others);
    if (width == header()->sectionSize(m_elastic))
        return;
    // The flag keeps this resize from reaching the sectionResized handler as if the user had made
    // it.
    m_fitting = true;
    header()->resizeSection(m_elastic, width);
    m_fitting = false;
}

bool GridTreeView::viewportEvent(QEvent* event) {
    // When the viewport is resized, the free width changes, so the elastic column is refitted
    // before the normal handling.
    if (event->type() == QEvent::Resize)
        fitElasticColumn();
    return QTreeView::viewportEvent(event);
}

void GridTreeView::applySortIndicator() {
    // A negative sort column means the model is unsorted, so no indicator is shown.
    if (!m_grid || m_grid->SortColumn() < 0) {
        header()->setSortIndicatorShown(false);
        return;
    }
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(m_grid->SortColumn(), m_grid->SortDirection());
}

void GridTreeView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        // Empty space: no row is chosen, so row commands have nothing to act on.
        clearFocusedRow();
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // The context menu that follows acts on the row the user clicked.
        setCurrentIndex(index);
        event->accept();
        return;
    }
    // A left click on a row takes the normal path, and currentChanged then selects exactly that
    // row.
    QTreeView::mousePressEvent(event);
}

void GridTreeView::focusInEvent(QFocusEvent* event) {
    const bool hadFocusedRow = currentIndex().isValid();
    QTreeView::focusInEvent(event);
    // Qt makes the first row current when a list without one gains focus.
    if (!hadFocusedRow && currentIndex().isValid())
        clearFocusedRow();
}

void GridTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    // The selection shows the focused row and nothing else.
    if (!current.isValid())
        selectionModel()->clearSelection();
    else if (!selectionModel()->isRowSelected(current.row(), current.parent()))
        selectionModel()->select(current,
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridTreeView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // Qt would move the focus to the next row; a removed focused row leaves none.
    const int row = focusedRow();
    // This check runs before the base class call, where Qt would move the current index elsewhere.
    if (row >= start && row <= end)
        clearFocusedRow();
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void GridTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    QTreeView::drawRow(painter, option, index);
    if (index.row() != focusedRow())
        return;
    painter->save();
    QPen pen(focusFrameColor());
    pen.setWidth(2);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The 2 px frame is inset by one pixel and clipped to the viewport less one pixel at each
    // side, so both vertical edges stay visible even when the row is wider than the view.
    const QRect frame = option.rect.adjusted(1, 1, -1, -1);
    painter->drawRect(frame.intersected(viewport()->rect().adjusted(1, 0, -1, 0)));
    painter->restore();
}

void GridTreeView::mouseMoveEvent(QMouseEvent* event) {
    // Empty space gives an invalid index whose row is -1, so no row is hot.
    setHotRow(indexAt(event->position().toPoint()).row());
    QTreeView::mouseMoveEvent(event);
}

void GridTreeView::leaveEvent(QEvent* event) {
    setHotRow(-1);
    QTreeView::leaveEvent(event);
}

void GridTreeView::setHotRow(int row) {
    // Repaints only on a real change, since mouse moves arrive for nearly every pixel the pointer
    // crosses.
    if (row == m_hotRow)
        return;
    m_hotRow = row;
    viewport()->update();
}
