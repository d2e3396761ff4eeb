#include "core/storage/Database.h"

#include "core/storage/DbConnection.h"
#include "core/storage/FileSafety.h"
#include "core/storage/KeyFiles.h"
#include "core/storage/Settings.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QThread>

#include <unordered_map>
#include <unordered_set>

// One thread's connection to one database. Each thread has its own while it uses it: a
// transaction (a write batch) stays with the thread that began it, and no statement waits for
// another thread's. It closes when the thread ends.
struct Database::Kept {
    std::unique_ptr<DbConnection> conn;
    quint64 closings = 0; // the database's close() count this thread has acted on
};

namespace {

std::atomic<quint64> g_ids{0};

// The databases alive in this process, so that each thread drops its connections to one that
// was destroyed at its next call.
std::mutex g_liveMutex;
std::unordered_set<quint64> g_live;
std::atomic<quint64> g_destroyed{0};

// Trivially destructible, so that it can still be read once the thread's state is gone (a
// database destroyed at the end of the program).
thread_local bool t_stateGone = false;

// True off the program's own thread, whose connections stay with it for its data_version.
bool sharesConnections() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

struct Connections {
    std::unordered_map<quint64, Database::Kept> byDb;
    quint64 destroyedSeen = g_destroyed.load();
    ~Connections() { t_stateGone = true; }
};

Connections& threadConnections() {
    thread_local Connections state;
    const quint64 destroyed = g_destroyed.load(std::memory_order_acquire);
    if (state.destroyedSeen != destroyed) {
        state.destroyedSeen = destroyed;
        const std::lock_guard lock(g_liveMutex);
        std::erase_if(state.byDb, [](const auto& entry) { return !g_live.contains(entry.first); });
    }
    return state;
}

} // namespace

// Off the program's thread, hands this thread's connection back once the call that made it is
// over: outside a transaction and with no statement of its left. Declared before the call's
// statement, so that it runs after the statement is finalized.
class Database::GiveBack {
public:
    explicit GiveBack(Database& db) : m_db(sharesConnections() ? &db : nullptr) {}
    ~GiveBack() {
        if (!m_db)
            return;
        Kept& kept = m_db->kept();
        if (!kept.conn || !kept.conn->idle())
            return;
        std::unique_ptr<DbConnection> idle = std::move(kept.conn);
        const std::lock_guard lock(m_db->m_idleMutex);
        // Not after a close() this thread has not seen yet: closed instead.
        if (m_db->m_closings.load() == kept.closings)
            m_db->m_idle.push_back(std::move(idle));
    }
    GiveBack(const GiveBack&) = delete;
    GiveBack& operator=(const GiveBack&) = delete;

private:
    Database* m_db; // null on the program's thread
};

Database::Database(QString path, QByteArray key, QObject* parent)
    : QObject(parent), m_id(++g_ids), m_path(std::move(path)), m_key(std::move(key)) {
    const std::lock_guard lock(g_liveMutex);
    g_live.insert(m_id);
}

Database::~Database() {
    {
        const std::lock_guard lock(g_liveMutex);
        g_live.erase(m_id);
    }
    ++g_destroyed;
    if (!t_stateGone)
        threadConnections().byDb.erase(m_id);
}

std::unique_ptr<Database> Database::ForDataFolder(QObject* parent) {
    return std::make_unique<Database>(GetDBFileName(kDataDbName), DatabaseKey(), parent);
}

Database::Kept& Database::kept() const {
    Connections& state = threadConnections();
    const quint64 closings = m_closings.load(std::memory_order_acquire);
    Kept& kept = state.byDb.try_emplace(m_id, Kept{nullptr, closings}).first->second;
    // close() on another thread (a restored backup, the end of the program) closes this
    // thread's connection at its next call, without a notice; one inside a transaction, or
    // under a query still reading (a row handler running statements), is left until it ends.
    if (kept.closings != closings && (!kept.conn || kept.conn->idle())) {
        kept.conn.reset();
        kept.closings = closings;
    }
    return kept;
}

std::unique_ptr<DbConnection> Database::takeIdle() {
    const std::lock_guard lock(m_idleMutex);
    if (m_idle.empty())
        return nullptr;
    std::unique_ptr<DbConnection> taken = std::move(m_idle.back());
    m_idle.pop_back();
    return taken;
}

// Files of the database that other users could read are made private before it is opened,
// and the user is told which.
void Database::protectBeforeOpening() {
    const QStringList changed = ProtectKeyFiles(m_path, ResolveIniFileName(kConfigFileName));
    if (changed.isEmpty())
        return;
    QString text = QStringLiteral("以下文件其他用户可以读取，已改为只有本用户可以访问：");
    for (const QString& file : changed)
        text += QLatin1Char('\r') + DisplayPath(file);
    emit notice(text);
}

DbConnection& Database::connection() {
    Kept* kept = &this->kept();
    if (!kept->conn && sharesConnections())
        kept->conn = takeIdle();
    if (kept->conn) {
        const QString change = kept->conn->fileChange();
        if (change.isEmpty())
            return *kept->conn;
        // The old connection is closed before the file now at the path is opened: closing
        // removes the old file's journal, which must not be read into the new file. The notice
        // comes after, and the connection is looked up again, because showing it may run
        // other statements in the meantime.
        kept->conn.reset();
        emit notice(change);
        kept = &this->kept();
    }
    if (!kept->conn) {
        protectBeforeOpening();
        kept = &this->kept();
        if (!kept->conn)
            kept->conn = std::make_unique<DbConnection>(m_path, m_key);
    }
    return *kept->conn;
}

// A connection whose file went bad or away is dropped, so that the next call opens it afresh.
void Database::dropIfBroken(int rc) {
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        kept().conn.reset();
        break;
    default:
        break;
    }
}

DbResult Database::open() {
    const GiveBack giveBack(*this);
    try {
        connection();
    } catch (const DbOpenFailure& e) {
        return DbResult::failure(DbResult::Kind::Query, e.message);
    }
    return {};
}

void Database::close() {
    ++m_closings;
    Kept& kept = this->kept();
    kept.conn.reset();
    kept.closings = m_closings.load();
    std::vector<std::unique_ptr<DbConnection>> idle;
    {
        const std::lock_guard lock(m_idleMutex);
        idle.swap(m_idle);
    }
}

bool Database::transactionOpen() const {
    const Kept& kept = this->kept();
    return kept.conn && sqlite3_get_autocommit(kept.conn->db()) == 0;
}

DbResult Database::readChangeStamp(DbChangeStamp* stamp) {
    const GiveBack giveBack(*this);
    sqlite3* db = nullptr;
    try {
        Kept& kept = this->kept();
        if (!kept.conn && sharesConnections())
            kept.conn = takeIdle();
        const bool missing = kept.conn && !kept.conn->fileExists();
        db = missing ? kept.conn->db() : connection().db();
    } catch (const DbOpenFailure& e) {
        return DbResult::failure(DbResult::Kind::Query, e.message);
    }
    static const QString sql = QStringLiteral("PRAGMA data_version;");
    DbStatement st;
    const QString failure = DbPrepare(db, sql, {}, st);
    if (!failure.isEmpty())
        return DbResult::failure(DbResult::Kind::Query, failure);
    const int rc = sqlite3_step(st.stmt);
    if (rc != SQLITE_ROW) {
        const QString text = DbFailureText("Error executing SQL statement", rc, sql,
                                           QString::fromUtf8(sqlite3_errmsg(db)));
        st.finalize();
        dropIfBroken(rc);
        return DbResult::failure(DbResult::Kind::Query, text);
    }
    const Kept& kept = this->kept();
    if (stamp && kept.conn)
        *stamp = {kept.conn->opening(), sqlite3_column_int64(st.stmt, 0)};
    return {};
}

DbResult Database::prepare(const QString& sql, const SqlParams& params, DbResult::Kind kind,
                           sqlite3** db, DbStatement* st) {
    try {
        *db = connection().db();
    } catch (const DbOpenFailure& e) {
        return DbResult::failure(kind, e.message);
    }
    if (const QString failure = DbPrepare(*db, sql, params, *st); !failure.isEmpty())
        return DbResult::failure(kind, failure);
    return {};
}

// Runs a query on the kept connection: `start` sees the statement before its first row (a text
// it returns stops the query with that failure), `onRow` sees each row.
DbResult Database::runQuery(const QString& sql, const SqlParams& params,
                            const std::function<QString(sqlite3_stmt*)>& start,
                            const std::function<void(sqlite3_stmt*)>& onRow) {
    const GiveBack giveBack(*this);
    auto failed = [](const QString& text) {
        return DbResult::failure(DbResult::Kind::Query, text);
    };
    sqlite3* db = nullptr;
    DbStatement st;
    if (DbResult prepared = prepare(sql, params, DbResult::Kind::Query, &db, &st); !prepared)
        return prepared;
    if (const QString refused = start(st.stmt); !refused.isEmpty())
        return failed(refused);
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW)
        onRow(st.stmt);
    if (rc != SQLITE_DONE) {
        const QString failure = DbFailureText("Error executing SQL statement", rc, sql,
                                              QString::fromUtf8(sqlite3_errmsg(db)));
        st.finalize();
        dropIfBroken(rc);
        return failed(failure);
    }
    return {};
}

TSQLiteTable Database::query(const QString& sql, const SqlParams& params) {
    QStringList columns;
    QList<QStringList> rows;
    const DbResult result = runQuery(
        sql, params,
        [&columns](sqlite3_stmt* st) {
            const int n = sqlite3_column_count(st);
            for (int i = 0; i < n; ++i)
                columns << QString::fromUtf8(sqlite3_column_name(st, i));
            return QString();
        },
        [&columns, &rows](sqlite3_stmt* st) {
            QStringList row;
            row.reserve(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                row << DbColumnText(st, i);
            rows << row;
        });
    if (!result)
        return TSQLiteTable(result);
    return TSQLiteTable(columns, rows);
}

DbResult Database::queryEach(const QString& sql, const SqlParams& params, const QStringList& fields,
                             const std::function<void(const QStringList&)>& onRow,
                             const QStringList& optionalFields) {
    QList<int> columns; // -1: an optional field the result does not have
    // One row at a time: a long list is never held twice, as texts and as the caller's values.
    QStringList row;
    return runQuery(
        sql, params,
        [&fields, &optionalFields, &columns](sqlite3_stmt* st) {
            QHash<QString, int> index; // lower-cased name -> first column of that name
            const int n = sqlite3_column_count(st);
            for (int i = 0; i < n; ++i)
                index.insert(QString::fromUtf8(sqlite3_column_name(st, i)).toLower(), i);
            for (const QString& f : fields) {
                const int col = index.value(f.toLower(), -1);
                if (col < 0)
                    return QStringLiteral("Field not found in dataset: ") + f;
                columns << col;
            }
            for (const QString& f : optionalFields)
                columns << index.value(f.toLower(), -1);
            return QString();
        },
        [&columns, &row, &onRow](sqlite3_stmt* st) {
            row.clear();
            for (int col : columns)
                row << (col >= 0 ? DbColumnText(st, col) : QString());
            onRow(row);
        });
}

DbResult Database::queryFields(const QString& sql, const SqlParams& params,
                               const QStringList& fields, QList<QStringList>* rows) {
    QList<QStringList> read;
    const DbResult result =
        queryEach(sql, params, fields, [&read](const QStringList& row) { read.append(row); });
    if (result)
        *rows = std::move(read);
    return result;
}

DbResult Database::exists(const QString& sql, const SqlParams& params, bool* found) {
    const TSQLiteTable table = query(sql, params);
    if (found)
        *found = table.Count() > 0;
    return table.result();
}

DbResult Database::execute(const QString& sql, const SqlParams& params) {
    const GiveBack giveBack(*this);
    sqlite3* db = nullptr;
    DbStatement st;
    if (DbResult prepared = prepare(sql, params, DbResult::Kind::Statement, &db, &st); !prepared)
        return prepared;
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        QString text = DbFailureText("Error executing SQL statement", rc, sql,
                                     QString::fromUtf8(sqlite3_errmsg(db)));
        if ((rc & 0xff) == SQLITE_FULL) {
            if (const QString exhausted = DbExhaustedIdText(db, sql); !exhausted.isEmpty())
                text = exhausted;
        }
        dropIfBroken(rc);
        return DbResult::failure(DbResult::Kind::Statement, text);
    }
    return {};
}
