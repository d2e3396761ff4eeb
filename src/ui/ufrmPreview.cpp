/*
 * Shows one chosen day's plans and the plans that can never play, built from the shared plan lists
 * and a clock, in two tree views. Reload recomputes the day preview and the never-play list and
 * rebuilds both trees. It runs on a change of date, on the Today button, each time the dialog is
 * shown, and once after any burst of changes to the six watched list models. Each row stores its
 * index into the list it came from, so that activating the row can hand the matching plan to the
 * edit callback. The lists and the clock are held by reference, so they must outlive the dialog.
 */
#include "ui/ufrmPreview.h"

#include "core/Clock.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Where a row's plan is kept: its index in the shown day or the never-play list.
constexpr int kRowRole = Qt::UserRole + 1;

QTreeWidget* planTree(const char* name, const QStringList& captions) {
    // The tree is created without a parent; adding it to the dialog's layout reparents it. Only
    // the last section stretches, and Reload sizes the other columns to their contents.
    auto* tree = new QTreeWidget;
    tree->setObjectName(QLatin1String(name));
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setAlternatingRowColors(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setHeaderLabels(captions);
    tree->header()->setStretchLastSection(true);
    tree->header()->setSectionsMovable(false);
    return tree;
}

// The row colour tells at a glance: grey passed or held back, red will not sound, dark yellow
// late.
QColor rowColour(const PreviewRow& row) {
    // The order of the tests sets precedence: a row marked both passed and missed is grey, a late
    // row with no file is red, and a row with no marks is green.
    if (row.marks &
        (kMarkPassed | kMarkHoliday | kMarkHeldByRule | kMarkOutsideLimit | kMarkDuplicate))
        return QColor(150, 150, 150);
    if (row.marks & (kMarkMissed | kMarkNoFile | kMarkUnplayable))
        return QColor(200, 0, 0);
    if (row.marks & kMarkDelayed)
        return QColor(170, 110, 0);
    return QColor(0, 110, 0);
}

} // namespace

TfrmPreview::TfrmPreview(const PlanLists& lists, const Clock& clock, MusicLengthFn length,
                         EditPlan editPlan, QWidget* parent)
    : QDialog(parent), m_lists(lists), m_clock(clock), m_length(std::move(length)),
      m_editPlan(std::move(editPlan)), deDate(new QDateEdit), lblDayKind(new QLabel),
      lblHoliday(new QLabel),
      vstPreview(planTree("vstPreview", {QStringLiteral("预计开始"), QStringLiteral("预计结束"),
                                         QStringLiteral("开始时间"), QStringLiteral("结束时间"),
                                         QStringLiteral("计划类型"), QStringLiteral("计划名称"),
                                         QStringLiteral("播放内容"), QStringLiteral("提示")})),
      lblNeverTip(new QLabel(QStringLiteral("↓ 永远不会播放的计划 (双击: 修改计划)"))),
      vstNeverPlay(
          planTree("vstNeverPlay", {QStringLiteral("计划类型"), QStringLiteral("计划名称"),
                                    QStringLiteral("播放日期"), QStringLiteral("开始时间"),
                                    QStringLiteral("限制播放日期"), QStringLiteral("原因")})) {
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("计划预览"));
    resize(1000, 640);

    deDate->setObjectName(QStringLiteral("deDate"));
    deDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    deDate->setCalendarPopup(true);
    lblDayKind->setObjectName(QStringLiteral("lblDayKind"));
    lblHoliday->setObjectName(QStringLiteral("lblHoliday"));
    lblHoliday->setStyleSheet(QStringLiteral("color: #a04000;"));
    auto* today = new QPushButton(QStringLiteral("今天"));
    today->setObjectName(QStringLiteral("btnToday"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("日期")));
    top->addWidget(deDate);
    top->addWidget(today);
    top->addSpacing(16);
    top->addWidget(lblDayKind);
    top->addSpacing(16);
    top->addWidget(lblHoliday, 1);

    auto* dayTip = new QLabel(QStringLiteral("↓ 这一天的计划，按时间顺序 (双击: 修改计划)"));
    // The never-play list is capped at 180 pixels so that the day list, which has a stretch of 1,
    // keeps most of the height.
    vstNeverPlay->setMaximumHeight(180);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(dayTip);
    layout->addWidget(vstPreview, 1);
    layout->addWidget(lblNeverTip);
    layout->addWidget(vstNeverPlay);
    layout->addWidget(buttons);

    // Every date change reloads, including changes made through ShowDay and through the calendar
    // popup.
    connect(deDate, &QDateEdit::dateChanged, this, [this] { Reload(); });
    connect(today, &QPushButton::clicked, this, [this] { ShowDay(m_clock.now().date()); });
    // The Close button has the reject role, so it emits rejected, which closes the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    for (QTreeWidget* tree : {vstPreview, vstNeverPlay}) {
        // itemActivated covers both a double click and Enter on a row.
        connect(tree, &QTreeWidget::itemActivated, this, &TfrmPreview::openRow);
    }
    const TVirtualTreeAdapter* const watched[] = {&lists.once,  &lists.day,     &lists.week,
                                                  &lists.month, &lists.holiday, &lists.rules};
    for (const TVirtualTreeAdapter* list : watched) {
        // Resets, inserts, removals and data changes in any of the six lists all funnel into
        // listChanged.
        connect(list, &QAbstractItemModel::modelReset, this, &TfrmPreview::listChanged);
        connect(list, &QAbstractItemModel::rowsInserted, this, &TfrmPreview::listChanged);
        connect(list, &QAbstractItemModel::rowsRemoved, this, &TfrmPreview::listChanged);
        connect(list, &QAbstractItemModel::dataChanged, this, &TfrmPreview::listChanged);
    }
    // The first view is built here; showEvent reloads again each time the dialog is shown.
    ShowDay(m_clock.now().date());
}

void TfrmPreview::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Reload(); // the files may have changed while it was closed
}

void TfrmPreview::ShowDay(const QDate& date) {
    // Setting the date it already holds emits no dateChanged, so that case reloads directly.
    if (deDate->date() == date)
        Reload();
    else
        deDate->setDate(date); // reloads through dateChanged
}

void TfrmPreview::listChanged() {
    // A reload of a list sends several changes: one reload once they are done.
    if (m_reloadQueued || !isVisible())
        return;
    m_reloadQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadQueued = false;
        Reload();
    });
}

void TfrmPreview::Reload() {
    // One reading of the clock serves both computations, so the day preview and the never-play
    // list agree on "now".
    const QDateTime now = m_clock.now();
    m_day = PreviewDay(m_lists, deDate->date(), m_length, now);
    m_never = FindNeverPlaying(m_lists, now);

    lblDayKind->setText(QStringLiteral("当天：") + DayKindText(m_day.kind));
    lblHoliday->setText(
        m_day.holiday
            ? QStringLiteral("节假日“%1”: 每天/每周/每月计划当天不播放").arg(m_day.holidayName)
            : QString());
    // clear() drops the old items, and the new ones are gathered and added in one call.
    vstPreview->clear();
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < m_day.rows.size(); ++i) {
        const PreviewRow& r = m_day.rows[i];
        auto* item = new QTreeWidgetItem(QStringList{
            SecondText(r.predictedStart), SecondText(r.predictedEnd), TimeText(r.plan.begin),
            TimeText(r.plan.end), KindText(r.plan.kind), r.plan.name, r.plan.music, MarkWords(r)});
        const QColor colour = rowColour(r);
        for (int c = 0; c < item->columnCount(); ++c)
            item->setForeground(c, colour);
        // Column 6 is the play-content column, and it gets a tooltip only when there is music
        // error text.
        if (!r.notes().musicError.isEmpty())
            item->setToolTip(6, r.notes().musicError);
        // The stored index points into m_day.rows; since every list change rebuilds the tree, it
        // matches the current data.
        item->setData(0, kRowRole, i);
        items << item;
    }
    vstPreview->addTopLevelItems(items);

    vstNeverPlay->clear();
    items.clear();
    for (int i = 0; i < m_never.size(); ++i) {
        const Plan& p = m_never[i].plan;
        auto* item = new QTreeWidgetItem(QStringList{KindText(p.kind), p.name, PlayDateText(p),
                                                     TimeText(p.begin), LimitRangeText(p),
                                                     m_never[i].reason});
        item->setData(0, kRowRole, i);
        items << item;
    }
    vstNeverPlay->addTopLevelItems(items);
    // With no never-playing plans, both the tip and the tree are hidden.
    lblNeverTip->setVisible(!m_never.isEmpty());
    vstNeverPlay->setVisible(!m_never.isEmpty());
    for (QTreeWidget* tree : {vstPreview, vstNeverPlay}) {
        // c + 1 < columnCount leaves the last column alone, so it keeps stretching.
        for (int c = 0; c + 1 < tree->columnCount(); ++c)
            tree->resizeColumnToContents(c);
    }
}

void TfrmPreview::openRow(QTreeWidgetItem* item) {
    // Nothing happens for a null item or when no edit callback was given.
    if (!item || !m_editPlan)
        return;
    const int i = item->data(0, kRowRole).toInt();
    // The index is checked against the list of the tree that holds the item, so an index out of
    // range opens nothing.
    if (item->treeWidget() == vstPreview && i >= 0 && i < m_day.rows.size())
        m_editPlan(m_day.rows[i].plan);
    else if (item->treeWidget() == vstNeverPlay && i >= 0 && i < m_never.size())
        m_editPlan(m_never[i].plan);
}
