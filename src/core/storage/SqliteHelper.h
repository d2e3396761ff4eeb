#pragma once

#include "core/storage/DbResult.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>

// The name of the data folder's database; it resolves to "Data.dll" in the data folder.
inline const QString kDataDbName = QStringLiteral("Data\\Data.dll");

// Bound values of a statement, in order: QString binds as text, integers as 64-bit integers,
// a null QVariant as NULL.
using SqlParams = QVariantList;

// A query result read whole: a cursor over the rows, fields read by column name regardless of
// case, integers as decimal text, NULL as empty text. A failed query gives a table without rows
// whose result() carries the failure.
class TSQLiteTable {
public:
    TSQLiteTable() = default;
    TSQLiteTable(QStringList columns, QList<QStringList> rows);
    explicit TSQLiteTable(const DbResult& failure) : m_result(failure) {}

    const DbResult& result() const { return m_result; }

    int Count() const { return static_cast<int>(m_rows.size()); }
    bool Eof() const { return m_cursor >= m_rows.size(); }
    void Next() { ++m_cursor; }
    void MoveFirst() { m_cursor = 0; }
    // Empty text when the column is missing (FieldIndex tells).
    QString FieldAsString(const QString& name) const;
    QString FieldAsString(int column) const;
    int FieldIndex(const QString& name) const; // -1 when missing
    const QStringList& Columns() const { return m_columns; }

private:
    QStringList m_columns;
    QHash<QString, int> m_index; // lower-cased name -> column
    QList<QStringList> m_rows;
    qsizetype m_cursor = 0;
    DbResult m_result;
};

// Joins statement lines, each followed by a carriage return and a line feed.
QString SqlLines(std::initializer_list<QString> lines);

// Full path of a database or data file name: "Data\X" names the file X in the data folder;
// any other name is used unchanged.
QString GetDBFileName(const QString& fileName);

// The database key: TIMINGPLAY_DB_KEY, else [Database] DbKey in Config.ini, else the default.
QByteArray DatabaseKey();

// A row ID cell as a whole number; false when the cell is not one.
bool ParseId(const QString& cell, qint64* id);

// ParseId for a command: a cell that is not a whole number refuses it ("记录ID无效: <cell>").
DbResult TakeRowId(const QString& cell, qint64* id);
// The same refusal for an id no stored row can have (0 or less).
DbResult TakeRowId(qint64 id);
