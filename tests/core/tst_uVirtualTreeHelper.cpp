// The generic list: cell comparison, header sort, update brackets and the model a view reads,
// through a list of plain text rows.

#include "TextRowTable.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Rows with the given texts in column 0 and their first positions as tags in column 1.
void fill(TextRowTable& list, const QStringList& col0) {
    // Column 1 gets each row's starting index as text, so after a sort it shows where every row
    // came from.
    std::vector<QStringList> rows;
    for (int i = 0; i < col0.size(); ++i)
        rows.push_back({col0[i], QString::number(i)});
    list.Assign(std::move(rows));
}

} // namespace

class TestGridModel : public QObject {
    Q_OBJECT
private slots:
    void numericTest_data() {
        // IsNumericText accepts only digits with at most one dot between digits: leading zeros
        // pass, while a sign, a leading or trailing dot, a second dot, colons, dashes, an exponent
        // or empty text do not.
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
        // Numeric cells compare after rounding to whole numbers, half to even: 9.7 rounds to 10
        // and equals "10", 1.2 and 1.4 both round to 1, 2.5 rounds to 2 and equals "2", and 9
        // stays below 9.7.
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
        // Times and dates are not numeric, so they compare as text, which orders "hh:mm:ss" and
        // "yyyy-MM-dd" correctly.
        QTest::newRow("times as text") << "10:00:00"
                                       << "08:30:00" << 1;
        QTest::newRow("dates as text") << "2024-05-01"
                                       << "2024-12-01" << -1;
        QTest::newRow("case folded A-Z") << "bell"
                                         << "BELL" << 0;
        QTest::newRow("underscore after letters") << "a_"
                                                  << "aZ" << 1;
        // Empty text is not numeric, so "5" against "" is a text comparison and the longer text is
        // greater.
        QTest::newRow("number vs empty as text") << "5"
                                                 << "" << 1;
        QTest::newRow("prefix first") << "ab"
                                      << "abc" << -1;
        // The expected sign comes from QChar order, the UTF-16 code units of the two characters.
        QTest::newRow("utf16 order") << "一"
                                     << "二" << (QChar(u'一') < QChar(u'二') ? -1 : 1);
    }
    void compare() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        // Both argument orders are checked, so CompareCells must be antisymmetric; only the sign
        // is compared, never the magnitude.
        const int c = TVirtualTreeAdapter::CompareCells(a, b);
        QCOMPARE((c > 0) - (c < 0), sign);
        const int r = TVirtualTreeAdapter::CompareCells(b, a);
        QCOMPARE((r > 0) - (r < 0), -sign);
    }

    // Out-of-range rows or columns give empty text, a false Find and Number 0, and RemoveAt or
    // Update on them changes nothing and emits no dataChanged.
    void outOfRange() {
        TextRowTable list;
        list.AddColumn("a", true);
        fill(list, {"x", "y", "z"});
        QCOMPARE(list.RowCount(), 3);
        QCOMPARE(list.GetCell(0, 0), QStringLiteral("x"));
        QVERIFY(list.GetCell(-1, 0).isEmpty());
        QVERIFY(list.GetCell(0, -1).isEmpty());
        QVERIFY(list.GetCell(0, 3).isEmpty());
        QVERIFY(list.GetCell(7, 0).isEmpty()); // beyond the row's cells
        // Find is true only for rows 0 to RowCount minus one.
        QVERIFY(!list.Find(3));
        QVERIFY(!list.Find(-1));
        QVERIFY(list.Find(2));
        QCOMPARE(list.Number(3), 0);
        QCOMPARE(list.IndexWhere([](const QStringList& r) { return r[0] == "q"; }), -1);
        QCOMPARE(list.IndexWhere([](const QStringList& r) { return r[0] == "z"; }), 2);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        list.RemoveAt(7);
        list.RemoveAt(-1);
        list.Update(3, [](QStringList& r) { r[0] = "w"; });
        QCOMPARE(list.RowCount(), 3);
        QCOMPARE(list.column(0), (QStringList{"x", "y", "z"}));
        QCOMPARE(changed.count(), 0);
    }

    void removeAtMovesLaterRowsUp() {
        TextRowTable list;
        list.AddColumn("a", true);
        fill(list, {"r0", "r1", "r2"});
        // Row 0 goes and the rest shift up; Number(0) is now 2 because numbers start at 1 in the
        // order assigned and "r1" was second.
        list.RemoveAt(0);
        QCOMPARE(list.column(0), (QStringList{"r1", "r2"}));
        QCOMPARE(list.Number(0), 2); // the number stays with its row
    }

    void headerClickFlipsDirection() {
        TextRowTable list;
        list.AddColumn("a", true);
        list.AddColumn("b", true);
        fill(list, {"b", "c", "a"});
        QSignalSpy sorted(&list, &TVirtualTreeAdapter::sortChanged);
        // The first click on a column sorts descending, each later click flips, and a click on
        // another column flips too instead of starting over; every click emits sortChanged, 3 in
        // all.
        list.HeaderClick(0, Qt::LeftButton);
        QCOMPARE(list.SortDirection(), Qt::DescendingOrder);
        QCOMPARE(list.column(0), (QStringList{"c", "b", "a"}));
        list.HeaderClick(0, Qt::LeftButton);
        QCOMPARE(list.column(0), (QStringList{"a", "b", "c"}));
        // Another column also flips the direction.
        list.HeaderClick(1, Qt::LeftButton);
        QCOMPARE(list.SortColumn(), 1);
        QCOMPARE(list.SortDirection(), Qt::DescendingOrder);
        QCOMPARE(sorted.count(), 3);
    }

    // Clicks that must change nothing: a right button, column -1, a column past the last, or a
    // table built with sorting off; the rows keep their order and SortColumn stays at -1.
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
        TextRowTable list(sortable);
        list.AddColumn("a", true);
        fill(list, {"b", "c", "a"});
        list.HeaderClick(column, Qt::MouseButton(button));
        QCOMPARE(list.column(0), (QStringList{"b", "c", "a"}));
        QCOMPARE(list.SortColumn(), -1);
    }

    void sortIsStableBothWays() {
        TextRowTable list;
        list.AddColumn("a", true);
        // 10, 9.7 and 10.2 all round to 10; descending keeps them in their first order (tags 0, 1,
        // 3) ahead of 9, and ascending puts 9 first with the tied rows still 0, 1, 3, so equal
        // rows are never reversed.
        fill(list, {"10", "9.7", "9", "10.2"}); // 10, 9.7 and 10.2 compare as equal
        list.HeaderClick(0, Qt::LeftButton);    // descending
        QCOMPARE(list.column(1), (QStringList{"0", "1", "3", "2"}));
        list.HeaderClick(0, Qt::LeftButton); // ascending
        QCOMPARE(list.column(1), (QStringList{"2", "0", "1", "3"}));
    }

    // A reload is sorted when its bracket closes; a row changed in place is not re-sorted; a
    // row appended outside a bracket is (its append is a bracket of its own).
    void reloadInsideBracketSortsUpdateDoesNot() {
        TextRowTable list;
        for (int i = 0; i < 7; ++i)
            list.AddColumn(QString::number(i), true);
        // Sorting descending by column 6 before any rows exist, so the rows assigned later are
        // sorted only when the bracket closes.
        list.HeaderClick(6, Qt::LeftButton); // descending by column 6
        const QStringList times{"07:30:00", "12:00:00", "08:00:00"};
        std::vector<QStringList> rows;
        for (const QString& t : times)
            rows.push_back({"", "", "", "", "", "", t});
        list.BeginUpdate();
        list.Assign(rows);
        QCOMPARE(list.column(6), times); // no sort inside the bracket
        list.EndUpdate();
        QCOMPARE(list.column(6), (QStringList{"12:00:00", "08:00:00", "07:30:00"}));
        // The numbers given in the order assigned move with their rows.
        QCOMPARE((QList<int>{list.Number(0), list.Number(1), list.Number(2)}),
                 (QList<int>{2, 3, 1}));
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        // Update rewrites row 2 in place and emits one dataChanged for that row only, even though
        // 23:00:00 would now sort first.
        list.Update(2, [](QStringList& r) { r[6] = "23:00:00"; });
        QCOMPARE(list.GetCell(6, 2), QStringLiteral("23:00:00")); // no re-sort on Update
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 2);
        // Appending outside a bracket sorts the list: 23:00:00 moves to the top, 00:00:01 lands
        // last, and it is numbered 4, after the three assigned rows.
        list.Append({"", "", "", "", "", "", "00:00:01"});
        QCOMPARE(list.GetCell(6, 0), QStringLiteral("23:00:00"));
        QCOMPARE(list.GetCell(6, 3), QStringLiteral("00:00:01"));
        QCOMPARE(list.Number(3), 4);
    }

    void nestedBracketSortsOnceAtOutermost() {
        TextRowTable list;
        list.AddColumn("a", true);
        list.HeaderClick(0, Qt::LeftButton);
        QSignalSpy layout(&list, &QAbstractItemModel::layoutChanged);
        QSignalSpy finished(&list, &TVirtualTreeAdapter::updateFinished);
        // Only the outermost EndUpdate sorts and signals: the inner one leaves layoutChanged and
        // updateFinished at zero, the outer one emits each once, and descending order puts "b"
        // first.
        list.BeginUpdate();
        list.BeginUpdate();
        list.Append({"a"});
        list.Append({"b"});
        list.EndUpdate();
        QCOMPARE(layout.count(), 0);
        QCOMPARE(finished.count(), 0);
        list.EndUpdate();
        QCOMPARE(layout.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(list.GetCell(0, 0), QStringLiteral("b"));
    }

    // A view's current row (a persistent index) stays on its row through a sort.
    void persistentIndexFollowsSort() {
        TextRowTable list;
        list.AddColumn("a", true);
        fill(list, {"b", "c", "a"});
        // The index follows "a" through two sorts, from row 2 to row 0, and still reads "a", so
        // sorting must move persistent indexes with their rows.
        const QPersistentModelIndex current(list.index(2, 0)); // "a"
        list.HeaderClick(0, Qt::LeftButton);                   // descending: c, b, a
        QCOMPARE(list.column(0), (QStringList{"c", "b", "a"}));
        QCOMPARE(current.row(), 2);
        list.HeaderClick(0, Qt::LeftButton); // ascending: a, b, c
        QCOMPARE(current.row(), 0);
        QCOMPARE(current.data().toString(), QStringLiteral("a"));
    }

    void modelViewAgree() {
        TextRowTable list;
        list.AddColumn("a", true);
        list.AddColumn("b", false);
        fill(list, {"x", "y"});
        // The Qt model calls read the same rows and columns as RowCount, GetCell and Column; a
        // hidden column is still counted and readable, and Clear drops the rows but keeps both
        // columns.
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.columnCount(), 2);
        QCOMPARE(list.data(list.index(1, 0)).toString(), QStringLiteral("y"));
        QCOMPARE(list.data(list.index(1, 1)).toString(), QStringLiteral("1"));
        QCOMPARE(list.headerData(1, Qt::Horizontal).toString(), QStringLiteral("b"));
        QVERIFY(!list.Column(1).visible);
        list.Clear();
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(list.columnCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestGridModel)
#include "tst_uVirtualTreeHelper.moc"
