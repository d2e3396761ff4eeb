// The list sort: CompareCells on arbitrary cell texts must be antisymmetric and reflexive, and
// header clicks on a list of arbitrary cells must keep every row, put a list of plain texts in
// order (stably), and never crash whatever the comparison makes of numbers.
//
// Input: UTF-8 text; lines are rows, a tab separates the two sorted columns of a row.

#include "FuzzCheck.h"

#include "TextRowTable.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace {

int sign(int v) {
    return (v > 0) - (v < 0);
}

// The row numbers (column 0) in display order.
QList<int> order(const TVirtualTreeAdapter& list) {
    QList<int> out;
    for (int r = 0; r < list.RowCount(); ++r)
        out << list.GetCell(0, r).toInt();
    return out;
}

bool isPermutation(QList<int> rows, int n) {
    std::sort(rows.begin(), rows.end());
    for (int i = 0; i < n; ++i)
        if (rows.value(i, -1) != i)
            return false;
    return rows.size() == n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size))
            .split(QLatin1Char('\n'))
            .mid(0, 64);
    QStringList a, b;
    for (const QString& line : lines) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        a << (tab < 0 ? line : line.left(tab));
        b << (tab < 0 ? QString() : line.mid(tab + 1));
    }
    const int n = int(a.size());

    bool allText = true;
    for (int i = 0; i < n; ++i) {
        FUZZ_CHECK(TVirtualTreeAdapter::CompareCells(a[i], a[i]) == 0);
        allText = allText && !TVirtualTreeAdapter::IsNumericText(a[i]);
        for (int j = 0; j < n; ++j) {
            const int ij = TVirtualTreeAdapter::CompareCells(a[i], a[j]);
            const int ji = TVirtualTreeAdapter::CompareCells(a[j], a[i]);
            FUZZ_CHECK(sign(ij) == -sign(ji));
            FUZZ_CHECK(TVirtualTreeAdapter::CompareCells(a[i], b[j]) ==
                       -TVirtualTreeAdapter::CompareCells(b[j], a[i]));
        }
    }

    TextRowTable list;
    for (int c = 0; c < 3; ++c)
        list.AddColumn(QString::number(c), true);
    std::vector<QStringList> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({QString::number(i), a[i], b[i]});
    list.Assign(std::move(rows));

    // First click: column 1 in the model's direction. Plain texts compare as a total order, so
    // the result is ordered, and rows that compare equal keep their order.
    list.HeaderClick(1, Qt::LeftButton);
    FUZZ_CHECK(list.SortColumn() == 1);
    const int direction = list.SortDirection() == Qt::AscendingOrder ? 1 : -1;
    FUZZ_CHECK(isPermutation(order(list), n));
    if (allText) {
        for (int r = 1; r < n; ++r) {
            const int c = direction * TVirtualTreeAdapter::CompareCells(list.GetCell(1, r - 1),
                                                                        list.GetCell(1, r));
            FUZZ_CHECK(c <= 0);
            if (c == 0)
                FUZZ_CHECK(list.GetCell(0, r - 1).toInt() < list.GetCell(0, r).toInt());
        }
    }
    list.HeaderClick(1, Qt::LeftButton);
    FUZZ_CHECK(list.SortColumn() == 1 &&
               list.SortDirection() != (direction == 1 ? Qt::AscendingOrder : Qt::DescendingOrder));
    // Every row keeps its own cells through any sort.
    list.HeaderClick(2, Qt::LeftButton);
    list.HeaderClick(-1, Qt::LeftButton);
    list.HeaderClick(1, Qt::RightButton);
    list.HeaderClick(50, Qt::LeftButton);
    FUZZ_CHECK(isPermutation(order(list), n));
    for (int r = 0; r < n; ++r) {
        const int i = list.GetCell(0, r).toInt();
        FUZZ_CHECK(list.GetCell(1, r) == a[i] && list.GetCell(2, r) == b[i]);
    }
    return 0;
}
