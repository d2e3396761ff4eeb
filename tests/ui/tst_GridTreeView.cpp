#include "ui/GridTreeView.h"
#include "core/uPlanData.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

class TestGridTreeView : public QObject {
    Q_OBJECT
private:
    // A shown view over a plan list with three rows.
    struct Fixture {
        TVirtualTreeAdapter model;
        GridTreeView view;
        Fixture() {
            SetupPlanColumns(model);
            model.BeginUpdate();
            model.AddRow(3);
            const QStringList names{"b", "c", "a"};
            for (int i = 0; i < 3; ++i) {
                model.SetCell(kPlanCellNo, i, QString::number(i + 1));
                model.SetCell(kPlanCellName, i, names[i]);
            }
            model.EndUpdate();
            view.setGridModel(&model);
            view.resize(1200, 400);
            view.show();
        }
        QPoint headerPoint(int column) const {
            const int x = view.header()->sectionViewportPosition(column) + 10;
            return QPoint(x, view.header()->height() / 2);
        }
        QPoint rowPoint(int row) const {
            return view.visualRect(model.index(row, kPlanCellName)).center();
        }
    };

private slots:
    void looks() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QCOMPARE(f.view.header()->height(), 30);
        QCOMPARE(f.view.visualRect(f.model.index(0, 0)).height(), 30);
        QVERIFY(f.view.isColumnHidden(kPlanCellId));
        QVERIFY(f.view.isColumnHidden(kPlanCellLimitEnd));
        QVERIFY(!f.view.isColumnHidden(kPlanCellName));
        QCOMPARE(f.view.columnWidth(kPlanCellMusic), 270);
        QCOMPARE(f.view.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(f.view.editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void headerClicks() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QWidget* hv = f.view.header()->viewport();
        QTest::mouseClick(hv, Qt::RightButton, {}, f.headerPoint(kPlanCellName));
        QCOMPARE(f.model.GetCell(kPlanCellName, 0), QStringLiteral("b"));
        QTest::mouseClick(hv, Qt::LeftButton, {}, f.headerPoint(kPlanCellName));
        QCOMPARE(f.model.GetCell(kPlanCellName, 0), QStringLiteral("c")); // descending
        QCOMPARE(f.view.header()->sortIndicatorSection(), int(kPlanCellName));
        QTest::mouseClick(hv, Qt::LeftButton, {}, f.headerPoint(kPlanCellName));
        QCOMPARE(f.model.GetCell(kPlanCellName, 0), QStringLiteral("a"));
        // The empty header area beside the last column does not sort.
        QTest::mouseClick(hv, Qt::LeftButton, {}, QPoint(hv->width() - 3, 10));
        QCOMPARE(f.model.SortColumn(), int(kPlanCellName));
        QCOMPARE(f.model.GetCell(kPlanCellName, 0), QStringLiteral("a"));
    }

    void rightClickKeepsFocusedRow() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QTest::mouseClick(f.view.viewport(), Qt::LeftButton, {}, f.rowPoint(1));
        QCOMPARE(f.view.focusedRow(), 1);
        QSignalSpy menu(&f.view, &QWidget::customContextMenuRequested);
        QTest::mouseClick(f.view.viewport(), Qt::RightButton, {}, f.rowPoint(2));
        QCOMPARE(f.view.focusedRow(), 1);
        // A reload leaves no row focused.
        f.model.BeginUpdate();
        f.model.Clear();
        f.model.AddRow(2);
        f.model.EndUpdate();
        QCOMPARE(f.view.focusedRow(), -1);
    }

    void hotRowFollowsPointerAndColourRule() {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        QTest::mouseMove(f.view.viewport(), f.rowPoint(2));
        QTRY_COMPARE(f.view.hotRow(), 2);
        QTest::mouseMove(f.view.viewport(), f.rowPoint(0));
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
