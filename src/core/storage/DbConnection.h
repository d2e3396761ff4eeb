#pragma once

#include "core/storage/SqliteHelper.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

struct sqlite3;
struct sqlite3_stmt;

// A connection that cannot be opened; caught at the edge of every call of Database and turned
// into its DbResult, so it never leaves the storage folder.
struct DbOpenFailure {
    QString message;
};

// The failure text shown to the user: step, code, description, statement and engine message.
QString DbFailureText(const char* step, int code, const QString& sql, const QString& engineMsg);

// Which file a path names: device and inode. A file removed, or replaced by another one,
// gives another identity (or none) at the same path.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;

    static FileIdentity of(const QByteArray& nativePath);
    bool operator==(const FileIdentity&) const = default;
};

// One keyed connection to a database file, made (with its three tables) when the file is new.
class DbConnection {
public:
    // Throws DbOpenFailure.
    DbConnection(const QString& path, const QByteArray& key);
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;
    sqlite3* db() const { return m_db; }
    quint64 opening() const { return m_opening; }
    bool fileExists() const { return FileIdentity::of(m_nativePath).exists; }
    // True outside a transaction and with no statement left running.
    bool idle() const;

    // Empty while its path still names the file this connection opened; otherwise the notice
    // that the file was removed or replaced. One stat per call, cheap enough to run before
    // every statement.
    QString fileChange() const;

private:
    void useDurableJournal();
    [[noreturn]] void fail(const char* step, int rc, const QString& path);
    sqlite3* m_db = nullptr;
    quint64 m_opening;
    QByteArray m_nativePath;
    FileIdentity m_identity;
};

// A prepared statement that finalizes itself.
struct DbStatement {
    sqlite3_stmt* stmt = nullptr;
    ~DbStatement();
    void finalize();
};

// Prepares and binds; on failure returns the failure text.
QString DbPrepare(sqlite3* db, const QString& sql, const SqlParams& params, DbStatement& st);

// A column of the current row as text; NULL as empty text.
QString DbColumnText(sqlite3_stmt* st, int col);

// What an insert that ended in SQLITE_FULL ran into when its table's row IDs are used up;
// empty when it is a full disk indeed.
QString DbExhaustedIdText(sqlite3* db, const QString& sql);
