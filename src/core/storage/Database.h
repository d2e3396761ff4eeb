#pragma once

#include "core/storage/DbResult.h"
#include "core/storage/SqliteHelper.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class DbConnection;
struct sqlite3;
struct sqlite3_stmt;
struct DbStatement;

// Where a database stands: which opening of the kept connection (a new one once the file at the
// path was replaced) and SQLite's data_version on it, which moves whenever another connection
// (another program, or another thread of this one) committed. Equal stamps: nothing changed.
struct DbChangeStamp {
    quint64 opening = 0;
    qint64 dataVersion = 0;
    bool operator==(const DbChangeStamp&) const = default;
};

// One keyed database file. Every method may be called on any thread. The program's own thread
// keeps its own connection ("the kept connection" below) until close(). Another thread holds
// one for each call, and from BEGIN to the end of the transaction, then hands it back for the
// next such thread: a transaction belongs to the thread that began it, and another thread's
// commit shows on the program's thread as another program's would (readChangeStamp).
// Two objects are two sets of connections, even on one file.
class Database : public QObject {
    Q_OBJECT
public:
    Database(QString path, QByteArray key, QObject* parent = nullptr);
    // Closes this thread's and the idle connections; other threads' close at their next call
    // to any database.
    ~Database() override;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The database of the data folder: "Data.dll" there, with DatabaseKey().
    static std::unique_ptr<Database> ForDataFolder(QObject* parent = nullptr);

    const QString& path() const { return m_path; }
    const QByteArray& key() const { return m_key; }

    // Runs a query on the kept connection and returns the whole result.
    TSQLiteTable query(const QString& sql, const SqlParams& params = {});
    // Runs a query and hands the named fields of each row, in that order, to onRow as it is
    // read, followed by the optional fields (empty text where a file has no such column).
    // Fails when the query fails or a field is missing ("Field not found in dataset: X"); rows
    // read before a failure have been handed on.
    DbResult queryEach(const QString& sql, const SqlParams& params, const QStringList& fields,
                       const std::function<void(const QStringList&)>& onRow,
                       const QStringList& optionalFields = {});
    // Reads the named fields of every row, in that order, into *rows. Fails as queryEach.
    DbResult queryFields(const QString& sql, const SqlParams& params, const QStringList& fields,
                         QList<QStringList>* rows);
    // Sets *found to whether the query yields at least one row.
    DbResult exists(const QString& sql, const SqlParams& params, bool* found);
    // Runs one statement.
    DbResult execute(const QString& sql, const SqlParams& params = {});

    // True when the kept connection is inside a transaction (BEGIN ran, and no COMMIT, ROLLBACK
    // or failure ended it). A failing statement (a full disk) may roll it back by itself.
    bool transactionOpen() const;
    // Opens (and, for a new file, creates with its three tables) the database now.
    DbResult open();
    // Closes every connection to it (end of program, a restored backup): this thread's and
    // the idle ones now, each other thread's at its next call, once no transaction of its is
    // open.
    void close();
    // Reads the stamp on the kept connection; a file replaced at the path is opened afresh
    // first. While the file is missing, the stamp of the connection still open is given
    // unchanged (the file is not created again by asking).
    DbResult readChangeStamp(DbChangeStamp* stamp);

signals:
    // An event of the data files (a file made private, the file gone or replaced), emitted on
    // the thread whose call met it.
    void notice(const QString& text);
    // A write batch whose commit failed: its writes did not reach the file. Emitted on the
    // batch's thread.
    void batchFailed(const DbResult& result);

public:
    // One thread's connection to it (kept in thread-local storage of Database.cpp).
    struct Kept;

private:
    class GiveBack;
    Kept& kept() const;
    // This thread's connection, opened when it has none; throws DbOpenFailure.
    DbConnection& connection();
    void protectBeforeOpening();
    void dropIfBroken(int rc);
    // This thread's connection and the statement prepared on it; a failure of either comes back
    // as a failure of `kind`.
    DbResult prepare(const QString& sql, const SqlParams& params, DbResult::Kind kind, sqlite3** db,
                     DbStatement* st);
    DbResult runQuery(const QString& sql, const SqlParams& params,
                      const std::function<QString(sqlite3_stmt*)>& start,
                      const std::function<void(sqlite3_stmt*)>& onRow);
    std::unique_ptr<DbConnection> takeIdle();

    const quint64 m_id;
    const QString m_path;
    const QByteArray m_key;
    // How often close() ran, on any thread.
    std::atomic<quint64> m_closings{0};
    // Connections that threads other than the program's own handed back after a call: the next
    // such thread takes one instead of opening (and deriving the key) anew, so that the web
    // server's many threads need only as many connections as read at the same time.
    std::mutex m_idleMutex;
    std::vector<std::unique_ptr<DbConnection>> m_idle;
};
