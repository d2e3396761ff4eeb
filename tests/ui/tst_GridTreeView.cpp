#include "core/model/TypedTable.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "ui/GridTreeView.h"
#include "ui/ListColumns.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// A row of the test list: the texts of its cells, by column; a missing cell shows empty.
using TextRow = QStringList;

QString textRowCell(const TextRow& row, int number, int col) {
    if (col == kPlanCellNo)
        return QString::number(number);
    return row.value(col);
}

// A list over text rows with the column layout of a plan list.
class TextTable : public TypedTable<TextRow> {
public:
    TextTable() : TypedTable(&textRowCell) { SetupPlanColumns(*this); }
};

} // namespace

class TestGridTreeView : public QObject {
    Q_OBJECT
private:
    // A shown, active window holding a view over a plan list with three rows named b, c, a.
    struct Fixture {
        TextTable model;
        QWidget holder;
        QVBoxLayout layout{&holder};
        GridTreeView view;
        Fixture() {
            SetupPlanColumns(model);
            fill({"b", "c", "a"});
            view.setGridModel(&model);
            view.setColumnWidths(PlanColumnWidths());
            layout.addWidget(&view);
            holder.resize(1400, 400); // room beside the last column
            holder.show();
            holder.activateWindow();
        }
        void fill(const QStringList& names) {
            std::vector<TextRow> rows;
            for (const QString& name : names) {
                TextRow row(kPlanCellLimitRange + 1);
                row[kPlanCellName] = name;
                rows.push_back(row);
            }
            model.Assign(std::move(rows));
        }
        // As a list command does: the rows are read again from the store.
        void reload() { fill({"b", "c"}); }
        QString focusedName() const {
            return view.focusedRow() < 0 ? QString()
                                         : model.GetCell(kPlanCellName, view.focusedRow());
        }
        QPoint headerPoint(int column) const {
            const int x = view.header()->sectionViewportPosition(column) + 10;
            return QPoint(x, view.header()->height() / 2);
        }
        QPoint rowPoint(int row) const {
            return view.visualRect(model.index(row, kPlanCellName)).center();
        }
        QPoint emptyPoint() const { return QPoint(40, view.viewport()->height() - 10); }
        // Through the window, as the platform delivers it: the press focuses, and the context
        // menu request follows it.
        void rightClick(const QPoint& viewportPos) {
            const QPoint inWindow = view.viewport()->mapTo(&holder, viewportPos);
            QTest::mouseClick(holder.windowHandle(), Qt::RightButton, {}, inWindow);
        }
    };

private slots:
    void looks() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.holder));
        QCOMPARE(f.view.header()->height(), 30);
        QCOMPARE(f.view.visualRect(f.model.index(0, 0)).height(), 30);
        QVERIFY(f.view.isColumnHidden(kPlanCellId));
        QVERIFY(f.view.isColumnHidden(kPlanCellLimitEnd));
        QVERIFY(!f.view.isColumnHidden(kPlanCellName));
        QCOMPARE(f.view.columnWidth(kPlanCellMusic), 270);
        QCOMPARE(f.view.columnWidth(kPlanCellNo), 70);
        // Each layout has a width for every column.
        PlanTable plan;
        LogTable log;
        HolidayTable holiday;
        DayRuleTable rules;
        QCOMPARE(PlanColumnWidths().size(), plan.ColumnCount());
        QCOMPARE(DayRuleColumnWidths().size(), rules.ColumnCount());
        QCOMPARE(LogColumnWidths().size(), log.ColumnCount());
        QCOMPARE(HolidayColumnWidths().size(), holiday.ColumnCount());
        QCOMPARE(LogColumnWidths().value(kLogCellMusic), 100);
        QCOMPARE(f.view.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(f.view.editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    // A click sorts, the direction flips on each click, and the arrow shows the order the rows
    // really have; a right click or a click beside the last column sorts nothing.
    void headerClicks() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.holder));
        QWidget* hv = f.view.header()->viewport();
        auto names = [&f] {
            QString s;
            for (int r = 0; r < f.model.RowCount(); ++r)
                s += f.model.GetCell(kPlanCellName, r);
            return s;
        };
        QTest::mouseClick(hv, Qt::RightButton, {}, f.headerPoint(kPlanCellName));
        QCOMPARE(names(), QStringLiteral("bca"));
        QVERIFY(!f.view.header()->isSortIndicatorShown());

        const struct {
            Qt::SortOrder order;
            const char* rows;
        } clicks[] = {{Qt::DescendingOrder, "cba"}, {Qt::AscendingOrder, "abc"}};
        for (const auto& click : clicks) {
            QTest::mouseClick(hv, Qt::LeftButton, {}, f.headerPoint(kPlanCellName));
            QCOMPARE(names(), QLatin1String(click.rows));
            QCOMPARE(f.model.SortDirection(), click.order);
            QVERIFY(f.view.header()->isSortIndicatorShown());
            QCOMPARE(f.view.header()->sortIndicatorSection(), int(kPlanCellName));
            QCOMPARE(f.view.header()->sortIndicatorOrder(), click.order);
        }
        // A right click after a left one still does not sort.
        QTest::mouseClick(hv, Qt::RightButton, {}, f.headerPoint(kPlanCellName));
        QCOMPARE(names(), QStringLiteral("abc"));
        QCOMPARE(f.view.header()->sortIndicatorOrder(), Qt::AscendingOrder);
        // The empty header area beside the last column does not sort.
        QTest::mouseClick(hv, Qt::LeftButton, {}, QPoint(hv->width() - 3, 10));
        QCOMPARE(f.model.SortColumn(), int(kPlanCellName));
        QCOMPARE(names(), QStringLiteral("abc"));
        QCOMPARE(f.view.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    }

    // Dragging a column header to another place moves the column and sorts nothing, whether
    // the list was sorted before or not.
    void headerDragMovesWithoutSorting_data() {
        QTest::addColumn<bool>("sortedBefore");
        QTest::newRow("unsorted") << false;
        QTest::newRow("sorted by name") << true;
    }
    void headerDragMovesWithoutSorting() {
        QFETCH(bool, sortedBefore);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.holder));
        if (sortedBefore)
            QTest::mouseClick(f.view.header()->viewport(), Qt::LeftButton, {},
                              f.headerPoint(kPlanCellName));
        const int sortColumn = f.model.SortColumn();
        const Qt::SortOrder sortOrder = f.model.SortDirection();
        QStringList before;
        for (int r = 0; r < f.model.RowCount(); ++r)
            before << f.model.GetCell(kPlanCellName, r);
        QHeaderView* header = f.view.header();
        const int fromVisual = header->visualIndex(kPlanCellName);

        // Press on the name header, move over the music column, drop there.
        QWindow* window = f.holder.windowHandle();
        auto at = [&](int column) {
            return header->viewport()->mapTo(&f.holder, f.headerPoint(column));
        };
        QTest::mousePress(window, Qt::LeftButton, {}, at(kPlanCellName));
        const QPoint from = at(kPlanCellName), to = at(kPlanCellMusic) + QPoint(40, 0);
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(window, from + (to - from) * step / 8);
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);

        QVERIFY(header->visualIndex(kPlanCellName) > fromVisual);
        QCOMPARE(f.model.SortColumn(), sortColumn);
        QCOMPARE(f.model.SortDirection(), sortOrder);
        QStringList after;
        for (int r = 0; r < f.model.RowCount(); ++r)
            after << f.model.GetCell(kPlanCellName, r);
        QCOMPARE(after, before);
        QCOMPARE(header->isSortIndicatorShown(), sortedBefore);
        if (sortedBefore) {
            QCOMPARE(header->sortIndicatorSection(), int(kPlanCellName));
            QCOMPARE(header->sortIndicatorOrder(), sortOrder);
        }
    }

    // The row rule: only a row the user clicked is focused; nothing makes one focused quietly,
    // and the focus follows its record through sorts and removals of other rows. Each case
    // starts with row 1 ("c") focused by a left click and ends by moving the keyboard focus
    // away and back, which must not focus a row either.
    void rowRule_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("focusedName"); // empty: no focused row
        QTest::newRow("right click on a row") << "rightRow2"
                                              << "a";
        QTest::newRow("right click on empty space") << "rightEmpty"
                                                    << "";
        QTest::newRow("left click on empty space") << "leftEmpty"
                                                   << "";
        QTest::newRow("reload") << "reload"
                                << "";
        QTest::newRow("focused row removed") << "deleteFocused"
                                             << "";
        QTest::newRow("row above removed") << "deleteAbove"
                                           << "c";
        QTest::newRow("sorted") << "sort"
                                << "c";
    }
    void rowRule() {
        QFETCH(QString, action);
        QFETCH(QString, focusedName);
        Fixture f;
        QLineEdit other(&f.holder);
        f.layout.addWidget(&other);
        QVERIFY(QTest::qWaitForWindowActive(&f.holder));
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.rowPoint(1));
        QCOMPARE(f.view.focusedRow(), 1);

        if (action == "rightRow2") {
            QSignalSpy menu(&f.view, &QWidget::customContextMenuRequested);
            f.rightClick(f.rowPoint(2));
            QCOMPARE(menu.count(), 1);
        } else if (action == "rightEmpty") {
            f.rightClick(f.emptyPoint());
        } else if (action == "leftEmpty") {
            QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.emptyPoint());
        } else if (action == "reload") {
            f.reload();
        } else if (action == "deleteFocused") {
            f.model.RemoveAt(1);
        } else if (action == "deleteAbove") {
            f.model.RemoveAt(0);
        } else if (action == "sort") {
            f.model.SetSort(kPlanCellName, Qt::AscendingOrder);
        }

        for (int round = 0; round < 2; ++round) {
            QCOMPARE(f.focusedName(), focusedName);
            // Only the focused row is drawn selected.
            const QModelIndexList selected = f.view.selectionModel()->selectedRows();
            QCOMPARE(selected.size(), focusedName.isEmpty() ? 0 : 1);
            if (!selected.isEmpty())
                QCOMPARE(selected.first().row(), f.view.focusedRow());
            other.setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(other.hasFocus());
            f.view.setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(f.view.hasFocus());
        }
    }

    // A context menu really open: the command's reload empties the focus, and when the menu
    // closes and the keyboard focus comes back to the list, no row becomes focused; a menu
    // closed without a command leaves the right-clicked row focused.
    void rowRuleAroundMenu_data() {
        QTest::addColumn<bool>("reloadCommand");
        QTest::addColumn<QString>("focusedName");
        QTest::newRow("command reloads") << true << "";
        QTest::newRow("menu dismissed") << false << "a";
    }
    void rowRuleAroundMenu() {
        QFETCH(bool, reloadCommand);
        QFETCH(QString, focusedName);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.holder));
        QMenu menu;
        QAction* reload = menu.addAction(QStringLiteral("reload"));
        connect(reload, &QAction::triggered, &f.view, [&f] { f.reload(); });
        QString rowWhenMenuOpened;
        connect(&f.view, &QWidget::customContextMenuRequested, &menu, [&](const QPoint& pos) {
            rowWhenMenuOpened = f.focusedName();
            QTimer::singleShot(50, &menu, [&menu, reloadCommand] {
                if (reloadCommand) {
                    QTest::keyClick(&menu, Qt::Key_Down);
                    QTest::keyClick(&menu, Qt::Key_Return);
                } else {
                    QTest::keyClick(&menu, Qt::Key_Escape);
                }
            });
            menu.exec(f.view.viewport()->mapToGlobal(pos));
        });
        f.view.setFocus(Qt::OtherFocusReason);
        f.rightClick(f.rowPoint(2));
        QCOMPARE(rowWhenMenuOpened, QStringLiteral("a"));
        QTRY_VERIFY(f.view.hasFocus());
        QTest::qWait(20);
        QCOMPARE(f.focusedName(), focusedName);
        QCOMPARE(f.model.RowCount(), reloadCommand ? 2 : 3);
    }

    // The music column takes the width the others leave free, never less than its own 270 px,
    // and keeps a width the user gave it by hand.
    void elasticColumnTakesFreeWidth() {
        Fixture f;
        f.view.setElasticColumn(QStringLiteral("播放内容"));
        QVERIFY(QTest::qWaitForWindowExposed(&f.holder));
        QHeaderView* header = f.view.header();
        auto othersWidth = [&] {
            int w = 0;
            for (int i = 0; i < header->count(); ++i)
                if (i != kPlanCellMusic && !header->isSectionHidden(i))
                    w += header->sectionSize(i);
            return w;
        };
        f.holder.resize(1600, 400);
        QTRY_COMPARE(header->sectionSize(kPlanCellMusic),
                     f.view.viewport()->width() - othersWidth());
        QVERIFY(header->sectionSize(kPlanCellMusic) > 270);

        f.holder.resize(700, 400);
        QTRY_COMPARE(header->sectionSize(kPlanCellMusic), 270);

        header->resizeSection(kPlanCellMusic, 400); // as a drag on its edge does
        f.holder.resize(1600, 400);
        QTest::qWait(50);
        QCOMPARE(header->sectionSize(kPlanCellMusic), 400);
    }

    void hotRowFollowsPointerAndColourRule() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.holder));
        QWindow* window = f.holder.windowHandle();
        QTest::mouseMove(window, QPoint(1, 1)); // a move to where the pointer is already is dropped
        QTest::mouseMove(window, f.view.viewport()->mapTo(&f.holder, f.rowPoint(2)));
        QTRY_COMPARE(f.view.hotRow(), 2);
        QTest::mouseMove(window, f.view.viewport()->mapTo(&f.holder, f.rowPoint(0)));
        QTRY_COMPARE(f.view.hotRow(), 0);
        f.view.setTextColorRule([](const QString& t) {
            return t == QStringLiteral("已启用") ? QColor(0, 128, 0) : QColor();
        });
        QCOMPARE(f.view.textColorFor("已启用"), QColor(0, 128, 0));
        QVERIFY(!f.view.textColorFor(" 已启用").isValid());
    }
};

QTEST_MAIN(TestGridTreeView)
#include "tst_GridTreeView.moc"
