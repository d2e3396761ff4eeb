#include "ui/GridTreeView.h"

#include "core/uVirtualTreeHelper.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

constexpr int kRowHeight = 30;

// Paints grid lines and the colour rule, sizes rows at 30 px, and shows a tooltip only when
// the cell's text is cut.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(GridTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(kRowHeight);
        return s;
    }

    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() == m_view->hotRow())
            option->backgroundBrush = GridTreeView::hotRowColor();
        const QColor c = m_view->textColorFor(index.data().toString());
        if (c.isValid()) {
            option->palette.setColor(QPalette::Text, c);
            option->palette.setColor(QPalette::HighlightedText, c);
        }
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(QColor(210, 214, 220));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && index.isValid()) {
            const QString text = index.data().toString();
            const int needed = option.fontMetrics.horizontalAdvance(text) + 12;
            if (text.isEmpty() || needed <= option.rect.width()) {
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
    header()->viewport()->installEventFilter(this);
}

void GridTreeView::setGridModel(TVirtualTreeAdapter* model) {
    if (m_grid)
        disconnect(m_grid, nullptr, this, nullptr);
    m_grid = model;
    setModel(model);
    if (!model)
        return;
    connect(model, &TVirtualTreeAdapter::columnsChanged, this, &GridTreeView::applyColumns);
    connect(model, &TVirtualTreeAdapter::sortChanged, this, &GridTreeView::applySortIndicator);
    connect(model, &QAbstractItemModel::modelReset, this, [this] { setHotRow(-1); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { setHotRow(-1); });
    applyColumns();
    applySortIndicator();
}

int GridTreeView::focusedRow() const {
    const QModelIndex idx = currentIndex();
    return idx.isValid() ? idx.row() : -1;
}

QColor GridTreeView::textColorFor(const QString& text) const {
    return m_colorRule ? m_colorRule(text) : QColor();
}

void GridTreeView::applyColumns() {
    if (!m_grid)
        return;
    for (int i = 0; i < m_grid->ColumnCount(); ++i) {
        const auto& c = m_grid->Column(i);
        setColumnWidth(i, c.width);
        setColumnHidden(i, !c.visible);
    }
}

void GridTreeView::applySortIndicator() {
    if (!m_grid || m_grid->SortColumn() < 0) {
        header()->setSortIndicatorShown(false);
        return;
    }
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(m_grid->SortColumn(), m_grid->SortDirection());
}

bool GridTreeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header()->viewport() && event->type() == QEvent::MouseButtonRelease && m_grid) {
        auto* me = static_cast<QMouseEvent*>(event);
        const int column = header()->logicalIndexAt(me->position().toPoint());
        // A press that became a resize or a drag is not a click on the column.
        if (header()->cursor().shape() != Qt::SplitHCursor)
            m_grid->HeaderClick(column, me->button());
    }
    return QTreeView::eventFilter(watched, event);
}

void GridTreeView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept(); // the context menu acts on the row focused before
        return;
    }
    QTreeView::mousePressEvent(event);
}

void GridTreeView::mouseMoveEvent(QMouseEvent* event) {
    setHotRow(indexAt(event->position().toPoint()).row());
    QTreeView::mouseMoveEvent(event);
}

void GridTreeView::leaveEvent(QEvent* event) {
    setHotRow(-1);
    QTreeView::leaveEvent(event);
}

void GridTreeView::setHotRow(int row) {
    if (row == m_hotRow)
        return;
    m_hotRow = row;
    viewport()->update();
}
