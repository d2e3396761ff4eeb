#pragma once

#include "core/storage/DbResult.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// Every function here may be called on any thread. The program's own thread keeps its own
// connection to each database file ("the kept connection" below) until CloseAllDatabases.
// Another thread holds one for each call, and from BEGIN to the end of the transaction, then
// hands it back for the next such thread: a transaction belongs to the thread that began it,
// and another thread's commit shows on the program's thread as another program's would
// (ReadChangeStamp).

// The database name every caller passes; it resolves to "Data.dll" in the data folder.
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

// Runs a query on the kept connection and returns the whole result.
TSQLiteTable QueryTable(const QString& sql, const SqlParams& params = {},
                        const QString& dbName = kDataDbName);

// Runs a query on the data database and hands the named fields of each row, in that order, to
// onRow as it is read, followed by the optional fields (empty text where a file has no such
// column). Fails when the query fails or a field is missing ("Field not found in dataset: X");
// rows read before a failure have been handed on.
DbResult QueryEach(const QString& sql, const SqlParams& params, const QStringList& fields,
                   const std::function<void(const QStringList&)>& onRow,
                   const QStringList& optionalFields = {});

// Runs a query and reads the named fields of every row, in that order, into *rows. Fails when
// the query fails or a field is missing ("Field not found in dataset: X").
DbResult QueryFields(const QString& sql, const SqlParams& params, const QStringList& fields,
                     QList<QStringList>* rows);

// Sets *exists to whether the query yields at least one row.
DbResult RecordExists(const QString& sql, const SqlParams& params, bool* exists);

// Runs one statement.
DbResult ExecuteSQL(const QString& sql, const SqlParams& params = {},
                    const QString& dbName = kDataDbName);
inline DbResult InsertSQL(const QString& sql, const SqlParams& params = {},
                          const QString& dbName = kDataDbName) {
    return ExecuteSQL(sql, params, dbName);
}
inline DbResult UpdateSQL(const QString& sql, const SqlParams& params = {},
                          const QString& dbName = kDataDbName) {
    return ExecuteSQL(sql, params, dbName);
}
inline DbResult DeleteSQL(const QString& sql, const SqlParams& params = {},
                          const QString& dbName = kDataDbName) {
    return ExecuteSQL(sql, params, dbName);
}

// True when the kept connection is inside a transaction (BEGIN ran, and no COMMIT, ROLLBACK or
// failure ended it). A failing statement (a full disk) may roll the transaction back by itself.
bool TransactionOpen(const QString& dbName = kDataDbName);

// Opens (and, for a new file, creates with its three tables) the database now.
DbResult OpenDatabase(const QString& dbName = kDataDbName);

// Closes every kept connection (end of program, a restored backup, tests switching data
// folders): this thread's and the idle ones now, each other thread's at its next call there,
// once no transaction of its is open.
void CloseAllDatabases();

// Where the database this process reads stands: which opening of the kept connection (a new
// one once the file at the path was replaced) and SQLite's data_version on it, which moves
// whenever another connection (another program, or another thread of this one) committed.
// Equal stamps: nothing changed.
struct DbChangeStamp {
    quint64 opening = 0;
    qint64 dataVersion = 0;
    bool operator==(const DbChangeStamp&) const = default;
};

// Reads the stamp on the kept connection; a file replaced at the path is opened afresh first.
// While the file is missing, the stamp of the connection still open is given unchanged (the
// file is not created again by asking).
DbResult ReadChangeStamp(DbChangeStamp* stamp, const QString& dbName = kDataDbName);

// A row ID cell as a whole number; false when the cell is not one.
bool ParseId(const QString& cell, qint64* id);

// ParseId for a command: a cell that is not a whole number refuses it ("记录ID无效: <cell>").
DbResult TakeRowId(const QString& cell, qint64* id);
// The same refusal for an id no stored row can have (0 or less).
DbResult TakeRowId(qint64 id);
