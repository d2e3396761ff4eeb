#include "core/model/uVirtualTreeHelper.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// A list with one column per cell used and the given texts in column 0 (and tags in column 1).
void fill(TVirtualTreeAdapter& list, const QStringList& col0) {
    list.BeginUpdate();
    list.Clear();
    list.AddRow(static_cast<int>(col0.size()));
    for (int i = 0; i < col0.size(); ++i) {
        list.SetCell(0, i, col0[i]);
        list.SetCell(1, i, QString::number(i));
    }
    list.EndUpdate();
}

QStringList column(const TVirtualTreeAdapter& list, int col) {
    QStringList out;
    for (int i = 0; i < list.RowCount(); ++i)
        out << list.GetCell(col, i);
    return out;
}

} // namespace

class TestGridModel : public QObject {
    Q_OBJECT
private slots:
    void numericTest_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("numeric");
        for (const char* t : {"12", "3.5", "007"})
            QTest::newRow(t) << QString::fromUtf8(t) << true;
        for (const char* t : {"", "-3", ".5", "5.", "1.2.3", "08:00:00", "2017-06-01", "1e5"})
            QTest::newRow(*t ? t : "empty") << QString::fromUtf8(t) << false;
    }
    void numericTest() {
        QFETCH(QString, text);
        QFETCH(bool, numeric);
        QCOMPARE(TVirtualTreeAdapter::IsNumericText(text), numeric);
    }

    void compare_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("10 vs 9.7 equal") << "10"
                                         << "9.7" << 0;
        QTest::newRow("9 vs 9.7 less") << "9"
                                       << "9.7" << -1;
        QTest::newRow("1.2 equals 1.4") << "1.2"
                                        << "1.4" << 0;
        QTest::newRow("2.5 equals 2 (half to even)") << "2.5"
                                                     << "2" << 0;
        QTest::newRow("3.5 greater than 2") << "3.5"
                                            << "2" << 1;
        QTest::newRow("numbers not text") << "10"
                                          << "9" << 1;
        QTest::newRow("times as text") << "10:00:00"
                                       << "08:30:00" << 1;
        QTest::newRow("dates as text") << "2024-05-01"
                                       << "2024-12-01" << -1;
        QTest::newRow("case folded A-Z") << "bell"
                                         << "BELL" << 0;
        QTest::newRow("underscore after letters") << "a_"
                                                  << "aZ" << 1;
        QTest::newRow("number vs empty as text") << "5"
                                                 << "" << 1;
        QTest::newRow("prefix first") << "ab"
                                      << "abc" << -1;
        QTest::newRow("utf16 order") << "一"
                                     << "二" << (QChar(u'一') < QChar(u'二') ? -1 : 1);
    }
    void compare() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int c = TVirtualTreeAdapter::CompareCells(a, b);
        QCOMPARE((c > 0) - (c < 0), sign);
        const int r = TVirtualTreeAdapter::CompareCells(b, a);
        QCOMPARE((r > 0) - (r < 0), -sign);
    }

    void outOfRange() {
        TVirtualTreeAdapter list;
        list.AddColumn("a", 10, true);
        list.AddRow(3);
        QCOMPARE(list.RowCount(), 3);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < TGridData::kCellCount; ++c)
                QVERIFY(list.GetCell(c, r).isEmpty());
        list.SetCell(0, 0, "x");
        list.SetCell(51, 0, "y");
        list.SetCell(-1, 0, "y");
        list.SetCell(0, 3, "y");
        QCOMPARE(list.GetCell(0, 0), QStringLiteral("x"));
        QVERIFY(list.GetCell(51, 0).isEmpty());
        QVERIFY(list.GetCell(0, 3).isEmpty());
        QVERIFY(!list.GetNodeOnRow(3));
        QVERIFY(!list.GetNodeOnRow(-1));
        QVERIFY(list.GetNodeOnRow(2));
        // Hidden cells beyond the columns are kept.
        list.SetCell(50, 1, "hidden");
        QCOMPARE(list.GetCell(50, 1), QStringLiteral("hidden"));
        list.DeleteRow(7);
        QCOMPARE(list.RowCount(), 3);
    }

    void deleteRowMovesLaterRowsUp() {
        TVirtualTreeAdapter list;
        list.AddColumn("a", 10, true);
        fill(list, {"r0", "r1", "r2"});
        list.DeleteRow(0);
        QCOMPARE(column(list, 0), (QStringList{"r1", "r2"}));
    }

    void headerClickFlipsDirection() {
        TVirtualTreeAdapter list;
        list.AddColumn("a", 10, true);
        list.AddColumn("b", 10, true);
        fill(list, {"b", "c", "a"});
        list.HeaderClick(0, Qt::LeftButton);
        QCOMPARE(list.SortDirection(), Qt::DescendingOrder);
        QCOMPARE(column(list, 0), (QStringList{"c", "b", "a"}));
        list.HeaderClick(0, Qt::LeftButton);
        QCOMPARE(column(list, 0), (QStringList{"a", "b", "c"}));
        // Another column also flips the direction.
        list.HeaderClick(1, Qt::LeftButton);
        QCOMPARE(list.SortColumn(), 1);
        QCOMPARE(list.SortDirection(), Qt::DescendingOrder);
    }

    void headerClickIgnored_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("sortable");
        QTest::newRow("right button") << 0 << int(Qt::RightButton) << true;
        QTest::newRow("empty header area") << -1 << int(Qt::LeftButton) << true;
        QTest::newRow("beyond last column") << 5 << int(Qt::LeftButton) << true;
        QTest::newRow("sorting off") << 0 << int(Qt::LeftButton) << false;
    }
    void headerClickIgnored() {
        QFETCH(int, column);
        QFETCH(int, button);
        QFETCH(bool, sortable);
        TVirtualTreeAdapter list(sortable);
        list.AddColumn("a", 10, true);
        fill(list, {"b", "c", "a"});
        list.HeaderClick(column, Qt::MouseButton(button));
        QCOMPARE(::column(list, 0), (QStringList{"b", "c", "a"}));
        QCOMPARE(list.SortColumn(), -1);
    }

    void sortIsStableBothWays() {
        TVirtualTreeAdapter list;
        list.AddColumn("a", 10, true);
        fill(list, {"10", "9.7", "9", "10.2"}); // 10, 9.7 and 10.2 compare as equal
        list.HeaderClick(0, Qt::LeftButton);    // descending
        QCOMPARE(column(list, 1), (QStringList{"0", "1", "3", "2"}));
        list.HeaderClick(0, Qt::LeftButton); // ascending
        QCOMPARE(column(list, 1), (QStringList{"2", "0", "1", "3"}));
    }

    void reloadInsideBracketSortsSetCellDoesNot() {
        TVirtualTreeAdapter list;
        for (int i = 0; i < 7; ++i)
            list.AddColumn(QString::number(i), 10, true);
        list.HeaderClick(6, Qt::LeftButton); // descending by column 6
        list.BeginUpdate();
        list.Clear();
        list.AddRow(3);
        const QStringList times{"07:30:00", "12:00:00", "08:00:00"};
        for (int i = 0; i < 3; ++i) {
            list.SetCell(0, i, QString::number(i + 1));
            list.SetCell(6, i, times[i]);
        }
        QCOMPARE(column(list, 6), times); // no sort inside the bracket
        list.EndUpdate();
        QCOMPARE(column(list, 6), (QStringList{"12:00:00", "08:00:00", "07:30:00"}));
        QCOMPARE(column(list, 0), (QStringList{"2", "3", "1"})); // numbers keep their values
        list.SetCell(6, 2, "23:00:00");
        QCOMPARE(list.GetCell(6, 2), QStringLiteral("23:00:00")); // no re-sort on SetCell
        // AddRow outside a bracket opens one of its own and re-sorts when it closes.
        list.AddRow(1);
        QCOMPARE(list.GetCell(6, 0), QStringLiteral("23:00:00"));
    }

    void nestedBracketSortsOnceAtOutermost() {
        TVirtualTreeAdapter list;
        list.AddColumn("a", 10, true);
        list.HeaderClick(0, Qt::LeftButton);
        QSignalSpy layout(&list, &QAbstractItemModel::layoutChanged);
        list.BeginUpdate();
        list.BeginUpdate();
        list.AddRow(2);
        list.SetCell(0, 0, "a");
        list.SetCell(0, 1, "b");
        list.EndUpdate();
        QCOMPARE(layout.count(), 0);
        list.EndUpdate();
        QCOMPARE(layout.count(), 1);
        QCOMPARE(list.GetCell(0, 0), QStringLiteral("b"));
    }

    void modelViewAgree() {
        TVirtualTreeAdapter list;
        list.AddColumn("a", 10, true);
        list.AddColumn("b", 10, false);
        fill(list, {"x", "y"});
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.columnCount(), 2);
        QCOMPARE(list.data(list.index(1, 0)).toString(), QStringLiteral("y"));
        QCOMPARE(list.headerData(1, Qt::Horizontal).toString(), QStringLiteral("b"));
        for (int i = 0; i < 60; ++i)
            list.AddColumn("extra", 1, true);
        QCOMPARE(list.ColumnCount(), TGridData::kCellCount);
    }
};

QTEST_GUILESS_MAIN(TestGridModel)
#include "tst_uVirtualTreeHelper.moc"
