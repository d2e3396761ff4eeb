#pragma once

// A list whose rows are plain texts, one per column, for the tests of the generic list
// (columns, header sort, update brackets) apart from any plan.

#include "core/model/TypedTable.h"

#include <QStringList>

class TextRowTable : public TypedTable<QStringList> {
public:
    explicit TextRowTable(bool isSort = true) : TypedTable(&cell, isSort) {}

    // The texts of column `col`, top to bottom.
    QStringList column(int col) const {
        QStringList out;
        for (int r = 0; r < RowCount(); ++r)
            out << GetCell(col, r);
        return out;
    }

private:
    static QString cell(const QStringList& row, int /*number*/, int col) { return row.value(col); }
};
