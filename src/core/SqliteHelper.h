#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <stdexcept>

// The database name every caller passes; it resolves to "Data.dll" in the data folder.
inline const QString kDataDbName = QStringLiteral("Data\\Data.dll");

// A failed open, query or statement, carrying the text shown to the user (never the key).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Bound values of a statement, in order: QString binds as text, integers as 64-bit integers,
// a null QVariant as NULL.
using SqlParams = QVariantList;

// A query result read whole: a cursor over the rows, fields read by column name regardless of
// case, integers as decimal text, NULL as empty text.
class TSQLiteTable {
public:
    TSQLiteTable() = default;
    TSQLiteTable(QStringList columns, QList<QStringList> rows);

    int Count() const { return static_cast<int>(m_rows.size()); }
    bool Eof() const { return m_cursor >= m_rows.size(); }
    void Next() { ++m_cursor; }
    void MoveFirst() { m_cursor = 0; }
    // Throws DbError "Field not found in dataset: <name>" when the column is missing.
    QString FieldAsString(const QString& name) const;
    QString FieldAsString(int column) const;
    int FieldIndex(const QString& name) const; // -1 when missing
    const QStringList& Columns() const { return m_columns; }

private:
    QStringList m_columns;
    QHash<QString, int> m_index; // lower-cased name -> column
    QList<QStringList> m_rows;
    qsizetype m_cursor = 0;
};

// Joins statement lines, each followed by a carriage return and a line feed.
QString SqlLines(std::initializer_list<QString> lines);

// Full path of a database or data file name: "Data\X" names the file X in the data folder;
// any other name is used unchanged.
QString GetDBFileName(const QString& fileName);

// The database key: TIMINGPLAY_DB_KEY, else [Database] DbKey in Config.ini, else the default.
QByteArray DatabaseKey();

// Runs a query on the kept connection and returns the whole result. Throws DbError.
TSQLiteTable QueryTable(const QString& sql, const SqlParams& params = {},
                        const QString& dbName = kDataDbName);

// Runs a query and reads the named fields of every row, in that order. False with the error
// text in *error when the query fails or a field is missing ("Field not found in dataset: X").
bool QueryFields(const QString& sql, const SqlParams& params, const QStringList& fields,
                 QList<QStringList>* rows, QString* error);

// True when the query yields at least one row. Throws DbError.
bool RecordExists(const QString& sql, const SqlParams& params = {});

// Runs one statement. A statement that fails to run is shown to the user (plain box) and
// gives false; a database that cannot be opened throws DbError.
bool ExecuteSQL(const QString& sql, const SqlParams& params = {},
                const QString& dbName = kDataDbName);
inline bool InsertSQL(const QString& sql, const SqlParams& params = {},
                      const QString& dbName = kDataDbName) {
    return ExecuteSQL(sql, params, dbName);
}
inline bool UpdateSQL(const QString& sql, const SqlParams& params = {},
                      const QString& dbName = kDataDbName) {
    return ExecuteSQL(sql, params, dbName);
}
inline bool DeleteSQL(const QString& sql, const SqlParams& params = {},
                      const QString& dbName = kDataDbName) {
    return ExecuteSQL(sql, params, dbName);
}

// Like ExecuteSQL, but returns the failure text instead of showing it (empty on success),
// also when the database cannot be opened.
QString TryExecuteSQL(const QString& sql, const SqlParams& params = {},
                      const QString& dbName = kDataDbName);

// Opens (and, for a new file, creates with its three tables) the database now. Throws DbError.
void OpenDatabase(const QString& dbName = kDataDbName);

// Closes every kept connection (end of program, tests switching data folders).
void CloseAllDatabases();

// A row ID cell as a whole number; false when the cell is not one.
bool ParseId(const QString& cell, qint64* id);

// ParseId for a command: a cell that is not a whole number is refused with an error box.
bool TakeRowId(const QString& cell, qint64* id);
