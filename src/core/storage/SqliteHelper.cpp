#include "core/storage/SqliteHelper.h"

#include "core/storage/DataFolder.h"
#include "core/storage/FileSafety.h"
#include "core/storage/KeyFiles.h"
#include "core/storage/Settings.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <limits>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kCreateSchema = "CREATE TABLE tb_Plan ("
                                  " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                                  " PlanType TEXT, Status TEXT, PlanName TEXT, PlayDate TEXT,"
                                  " BeginTime TEXT, EndTime TEXT, MusicUrl TEXT,"
                                  " LimitBeginDate TEXT, LimitEndDate TEXT);"
                                  "CREATE TABLE tb_Holiday ("
                                  " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                                  " HolidayName TEXT, Status TEXT, BeginDate TEXT, EndDate TEXT);"
                                  "CREATE TABLE tb_Log ("
                                  " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                                  " CreateTime TEXT, PlanType TEXT, Status TEXT, PlanName TEXT,"
                                  " PlayDate TEXT, BeginTime TEXT, EndTime TEXT, MusicUrl TEXT,"
                                  " LimitBeginDate TEXT, LimitEndDate TEXT);"
                                  "CREATE INDEX ix_Plan_Type ON tb_Plan(PlanType, BeginTime);"
                                  "CREATE INDEX ix_Log_Time ON tb_Log(CreateTime);";

const char* const kDefaultKey = "Lamp@WRH";

// A connection that cannot be opened; caught at the edge of every public call and turned into
// its DbResult, so it never leaves this file.
struct OpenFailure {
    QString message;
};

// The failure text shown to the user: step, code, description, statement and engine message.
QString failureText(const char* step, int code, const QString& sql, const QString& engineMsg) {
    return QString::fromLatin1(step) + QStringLiteral(".\rError [") + QString::number(code) +
           QStringLiteral("]: ") + QString::fromUtf8(sqlite3_errstr(code)) +
           QStringLiteral(".\r\"") + sql + QStringLiteral("\": ") + engineMsg;
}

// Which file a path names: device and inode. A file removed, or replaced by another one,
// gives another identity (or none) at the same path.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool exists = false;

    static FileIdentity of(const QByteArray& nativePath) {
        FileIdentity id;
        struct stat st {};
        if (::stat(nativePath.constData(), &st) == 0)
            id = {st.st_dev, st.st_ino, true};
        return id;
    }
    bool operator==(const FileIdentity&) const = default;
};

// A new database file is made before the engine opens it, so that it is private from the
// start whatever the umask; the engine gives its -wal, -shm and -journal files the mode of the
// database file.
void createPrivateFile(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
}

// Numbers every opening of a connection in this process, so that a reopened file is told apart.
std::atomic<quint64> g_openings{0};

class Connection {
public:
    explicit Connection(const QString& path) : m_opening(++g_openings) {
        const bool isNew = !QFileInfo::exists(path);
        if (isNew && !MakeDataFolder(QFileInfo(path).absolutePath()))
            throw OpenFailure{QStringLiteral("无法创建数据文件夹: ") +
                              QFileInfo(path).absolutePath()};
        // A link is followed only as the settings file's are (to a file of this user in the
        // home or data folder): a dangling one would have the file created wherever it points,
        // and one to a file elsewhere would keep the data where others may read it.
        const QString refusal = LinkRefusal(path);
        if (!refusal.isEmpty())
            throw OpenFailure{refusal};
        if (isNew)
            createPrivateFile(path);
        const int flags = SQLITE_OPEN_READWRITE | (isNew ? SQLITE_OPEN_CREATE : 0);
        int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK)
            fail("Could not open database", rc, path);
        const QByteArray key = DatabaseKey();
        rc = sqlite3_key(m_db, key.constData(), static_cast<int>(key.size()));
        if (rc != SQLITE_OK)
            fail("Could not apply the database key", rc, path);
        sqlite3_busy_timeout(m_db, 5000);
        // Reading the schema proves the key and the file format. A file without any table is
        // one whose creation was cut short (the process was killed): it is made now.
        int tables = 0;
        if (!isNew) {
            rc = sqlite3_exec(
                m_db, "SELECT count(*) FROM sqlite_master;",
                [](void* count, int, char** values, char**) {
                    *static_cast<int*>(count) = values[0] ? std::atoi(values[0]) : 0;
                    return 0;
                },
                &tables, nullptr);
            if (rc != SQLITE_OK)
                fail("Could not open database", rc, path);
        }
        if (tables == 0) {
            // One transaction, so that a kill leaves either all three tables or none.
            char* err = nullptr;
            rc = sqlite3_exec(m_db, (QByteArray("BEGIN;") + kCreateSchema + "COMMIT;").constData(),
                              nullptr, nullptr, &err);
            const QString msg = err ? QString::fromUtf8(err) : QString();
            sqlite3_free(err);
            if (rc != SQLITE_OK) {
                sqlite3_close(m_db);
                m_db = nullptr;
                if (isNew)
                    QFile::remove(path);
                throw OpenFailure{failureText("Could not create database", rc, path, msg)};
            }
        }
        useDurableJournal();
        m_nativePath = QFile::encodeName(path);
        m_identity = FileIdentity::of(m_nativePath);
    }
    ~Connection() {
        if (m_db)
            sqlite3_close_v2(m_db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    sqlite3* db() const { return m_db; }
    quint64 opening() const { return m_opening; }
    bool fileExists() const { return FileIdentity::of(m_nativePath).exists; }

    // Empty while its path still names the file this connection opened; otherwise the notice
    // that the file was removed or replaced. One stat per call, cheap enough to run before
    // every statement.
    QString fileChange() const {
        const FileIdentity now = FileIdentity::of(m_nativePath);
        if (now == m_identity)
            return {};
        const QString path = DisplayPath(QFile::decodeName(m_nativePath));
        if (!now.exists)
            return QStringLiteral("数据文件“%1”在程序运行时被删除，将在原位置重新创建，"
                                  "之后的数据写入新文件。")
                .arg(path);
        return QStringLiteral(
                   "数据文件“%1”在程序运行时被替换，之后的数据写入现在位于该位置的文件。")
            .arg(path);
    }

private:
    // A rollback journal with full syncs: every commit is in the database file itself and on
    // the disk before the statement returns, so a power cut loses nothing that had returned
    // and a copy of the one file holds every row. A file left in write-ahead mode by an
    // earlier version is converted here (its log is folded into the file); when another
    // process holds it open, it stays as it is until the next open.
    void useDurableJournal() {
        sqlite3_exec(m_db, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
        // The lists are read whole only when they change, so a small page cache costs a reread
        // of the file then (kept by the system's own cache) and keeps the program's memory from
        // growing with the number of plans.
        sqlite3_exec(m_db, "PRAGMA cache_size=-256;", nullptr, nullptr, nullptr);
    }

    [[noreturn]] void fail(const char* step, int rc, const QString& path) {
        const QString msg =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
        throw OpenFailure{failureText(step, rc, path, msg)};
    }
    sqlite3* m_db = nullptr;
    quint64 m_opening;
    QByteArray m_nativePath;
    FileIdentity m_identity;
};

// How often CloseAllDatabases ran in this process, on any thread.
std::atomic<quint64> g_closings{0};

// Idle connections that threads other than the program's own handed back after a call, by
// path: the next such thread takes one instead of opening (and deriving the key) anew, so that
// the web server's many threads need only as many connections as read at the same time.
std::mutex g_idleMutex;
std::multimap<QString, std::unique_ptr<Connection>> g_idle;

// True off the program's own thread, whose connections stay with it for its data_version.
bool sharesConnections() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() != app->thread();
}

std::unique_ptr<Connection> takeIdle(const QString& path) {
    const std::lock_guard lock(g_idleMutex);
    const auto it = g_idle.find(path);
    if (it == g_idle.end())
        return nullptr;
    std::unique_ptr<Connection> taken = std::move(it->second);
    g_idle.erase(it);
    return taken;
}

// The connections of one thread, by path. Each thread has its own while it uses them: a
// transaction (a write batch) stays with the thread that began it, and no statement waits for
// another thread's. They close when the thread ends.
struct ThreadConnections {
    std::map<QString, std::unique_ptr<Connection>> map;
    quint64 closings = g_closings.load();
};

ThreadConnections& threadConnections() {
    thread_local ThreadConnections kept;
    // CloseAllDatabases on another thread (a restored backup, the end of the program) closes
    // this thread's connections at its next call, without a notice; one inside a transaction,
    // or under a query still reading (a row handler running statements), is left until it ends.
    const quint64 closings = g_closings.load(std::memory_order_acquire);
    if (kept.closings != closings) {
        bool busy = false;
        for (auto it = kept.map.begin(); it != kept.map.end();) {
            sqlite3* db = it->second->db();
            if (sqlite3_get_autocommit(db) != 0 && !sqlite3_next_stmt(db, nullptr)) {
                it = kept.map.erase(it);
            } else {
                busy = true;
                ++it;
            }
        }
        if (!busy)
            kept.closings = closings;
    }
    return kept;
}

std::map<QString, std::unique_ptr<Connection>>& connections() {
    return threadConnections().map;
}

// This thread's connection to the file at the path, taken from the idle ones when this thread
// has none and may share; end() when there is none.
std::map<QString, std::unique_ptr<Connection>>::iterator keptConnection(const QString& path) {
    auto& map = connections();
    auto it = map.find(path);
    if (it == map.end() && sharesConnections()) {
        if (std::unique_ptr<Connection> idle = takeIdle(path))
            it = map.emplace(path, std::move(idle)).first;
    }
    return it;
}

// Files of the database that other users could read are made private before it is opened,
// and the user is told which.
void protectBeforeOpening(const QString& path) {
    const QStringList changed = ProtectKeyFiles(path, ResolveIniFileName(kConfigFileName));
    if (changed.isEmpty())
        return;
    QString text = QStringLiteral("以下文件其他用户可以读取，已改为只有本用户可以访问：");
    for (const QString& file : changed)
        text += QLatin1Char('\r') + DisplayPath(file);
    ReportDataNotice(text);
}

// Throws OpenFailure.
sqlite3* connectionFor(const QString& dbName) {
    const QString path = GetDBFileName(dbName);
    auto& map = connections();
    auto it = keptConnection(path);
    if (it != map.end()) {
        const QString change = it->second->fileChange();
        if (change.isEmpty())
            return it->second->db();
        // The old connection is closed before the file now at the path is opened: closing
        // removes the old file's write-ahead log, which must not be read into the new file.
        // The notice comes after, and the map is searched again, because showing it may run
        // other statements in the meantime.
        map.erase(it);
        ReportDataNotice(change);
        it = map.find(path);
    }
    if (it == map.end()) {
        protectBeforeOpening(path);
        it = map.find(path);
        if (it == map.end())
            it = map.emplace(path, std::make_unique<Connection>(path)).first;
    }
    return it->second->db();
}

// Off the program's thread, hands this thread's connection back once the call that made it is
// over: outside a transaction and with no statement of its left. Declared before the call's
// statement, so that it runs after the statement is finalized.
class ReturnWhenIdle {
public:
    explicit ReturnWhenIdle(const QString& dbName) {
        if (sharesConnections())
            m_path = GetDBFileName(dbName);
    }
    ~ReturnWhenIdle() {
        if (m_path.isEmpty())
            return;
        ThreadConnections& kept = threadConnections();
        const auto it = kept.map.find(m_path);
        if (it == kept.map.end() || sqlite3_get_autocommit(it->second->db()) == 0 ||
            sqlite3_next_stmt(it->second->db(), nullptr))
            return;
        std::unique_ptr<Connection> idle = std::move(it->second);
        kept.map.erase(it);
        const std::lock_guard lock(g_idleMutex);
        // Not after a CloseAllDatabases this thread has not seen yet: closed instead.
        if (g_closings.load() == kept.closings)
            g_idle.emplace(m_path, std::move(idle));
    }
    ReturnWhenIdle(const ReturnWhenIdle&) = delete;
    ReturnWhenIdle& operator=(const ReturnWhenIdle&) = delete;

private:
    QString m_path; // empty on the program's thread
};

// A connection whose file went bad or away is dropped, so that the next call opens it afresh.
void dropIfBroken(const QString& dbName, int rc) {
    switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        connections().erase(GetDBFileName(dbName));
        break;
    default:
        break;
    }
}

// A prepared statement that finalizes itself.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() {
        if (stmt)
            sqlite3_finalize(stmt);
    }
};

// Prepares and binds; on failure returns the failure text.
QString prepare(sqlite3* db, const QString& sql, const SqlParams& params, Statement& st) {
    const QByteArray utf8 = sql.toUtf8();
    int rc =
        sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &st.stmt, nullptr);
    if (rc != SQLITE_OK)
        return failureText("Error executing SQL", rc, sql, QString::fromUtf8(sqlite3_errmsg(db)));
    if (!st.stmt)
        return failureText("Could not prepare SQL statement", SQLITE_MISUSE, sql,
                           QStringLiteral("no statement"));
    if (params.size() != sqlite3_bind_parameter_count(st.stmt))
        return failureText("Error executing SQL", SQLITE_RANGE, sql,
                           QStringLiteral("wrong number of bound values"));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params.at(i);
        const int at = i + 1;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(st.stmt, at, v.toLongLong());
            break;
        default:
            if (v.isNull()) {
                rc = sqlite3_bind_null(st.stmt, at);
            } else {
                const QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text(st.stmt, at, text.constData(), static_cast<int>(text.size()),
                                       SQLITE_TRANSIENT);
            }
        }
        if (rc != SQLITE_OK)
            return failureText("Error executing SQL", rc, sql,
                               QString::fromUtf8(sqlite3_errmsg(db)));
    }
    return {};
}

} // namespace

TSQLiteTable::TSQLiteTable(QStringList columns, QList<QStringList> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows)) {
    for (int i = 0; i < m_columns.size(); ++i)
        m_index.insert(m_columns.at(i).toLower(), i);
}

int TSQLiteTable::FieldIndex(const QString& name) const {
    return m_index.value(name.toLower(), -1);
}

QString TSQLiteTable::FieldAsString(const QString& name) const {
    return FieldAsString(FieldIndex(name));
}

QString TSQLiteTable::FieldAsString(int column) const {
    if (Eof() || column < 0 || column >= m_columns.size())
        return {};
    return m_rows.at(m_cursor).at(column);
}

QString SqlLines(std::initializer_list<QString> lines) {
    QString sql;
    for (const QString& line : lines)
        sql += line + QStringLiteral("\r\n");
    return sql;
}

QString GetDBFileName(const QString& fileName) {
    static const QString prefix = QStringLiteral("Data\\");
    if (fileName.startsWith(prefix))
        return QDir(DataFolder()).filePath(fileName.mid(prefix.size()));
    return fileName;
}

QByteArray DatabaseKey() {
    const QByteArray env = qgetenv("TIMINGPLAY_DB_KEY");
    if (!env.isEmpty())
        return env;
    const QByteArray key = ReadSettings().databaseKey;
    return key.isEmpty() ? QByteArray(kDefaultKey) : key;
}

DbResult OpenDatabase(const QString& dbName) {
    const ReturnWhenIdle giveBack(dbName);
    try {
        connectionFor(dbName);
    } catch (const OpenFailure& e) {
        return DbResult::failure(DbResult::Kind::Query, e.message);
    }
    return {};
}

void CloseAllDatabases() {
    ++g_closings;
    connections().clear();
    std::multimap<QString, std::unique_ptr<Connection>> idle;
    {
        const std::lock_guard lock(g_idleMutex);
        idle.swap(g_idle);
    }
}

DbResult ReadChangeStamp(DbChangeStamp* stamp, const QString& dbName) {
    const ReturnWhenIdle giveBack(dbName);
    const QString path = GetDBFileName(dbName);
    sqlite3* db = nullptr;
    try {
        const auto kept = keptConnection(path);
        const bool missing = kept != connections().end() && !kept->second->fileExists();
        db = missing ? kept->second->db() : connectionFor(dbName);
    } catch (const OpenFailure& e) {
        return DbResult::failure(DbResult::Kind::Query, e.message);
    }
    static const QString sql = QStringLiteral("PRAGMA data_version;");
    Statement st;
    const QString failure = prepare(db, sql, {}, st);
    if (!failure.isEmpty())
        return DbResult::failure(DbResult::Kind::Query, failure);
    const int rc = sqlite3_step(st.stmt);
    if (rc != SQLITE_ROW) {
        const QString text = failureText("Error executing SQL statement", rc, sql,
                                         QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_finalize(st.stmt);
        st.stmt = nullptr;
        dropIfBroken(dbName, rc);
        return DbResult::failure(DbResult::Kind::Query, text);
    }
    const auto kept = connections().find(path);
    if (stamp && kept != connections().end())
        *stamp = {kept->second->opening(), sqlite3_column_int64(st.stmt, 0)};
    return {};
}

namespace {

QString columnText(sqlite3_stmt* st, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(st, col)) : QString();
}

// Runs a query on the kept connection: `start` sees the statement before its first row (a text
// it returns stops the query with that failure), `onRow` sees each row.
DbResult runQuery(const QString& sql, const SqlParams& params, const QString& dbName,
                  const std::function<QString(sqlite3_stmt*)>& start,
                  const std::function<void(sqlite3_stmt*)>& onRow) {
    const ReturnWhenIdle giveBack(dbName);
    auto failed = [](const QString& text) {
        return DbResult::failure(DbResult::Kind::Query, text);
    };
    sqlite3* db = nullptr;
    try {
        db = connectionFor(dbName);
    } catch (const OpenFailure& e) {
        return failed(e.message);
    }
    Statement st;
    if (const QString failure = prepare(db, sql, params, st); !failure.isEmpty())
        return failed(failure);
    if (const QString refused = start(st.stmt); !refused.isEmpty())
        return failed(refused);
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW)
        onRow(st.stmt);
    if (rc != SQLITE_DONE) {
        const QString failure = failureText("Error executing SQL statement", rc, sql,
                                            QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_finalize(st.stmt);
        st.stmt = nullptr;
        dropIfBroken(dbName, rc);
        return failed(failure);
    }
    return {};
}

} // namespace

TSQLiteTable QueryTable(const QString& sql, const SqlParams& params, const QString& dbName) {
    QStringList columns;
    QList<QStringList> rows;
    const DbResult result = runQuery(
        sql, params, dbName,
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
                row << columnText(st, i);
            rows << row;
        });
    if (!result)
        return TSQLiteTable(result);
    return TSQLiteTable(columns, rows);
}

DbResult QueryEach(const QString& sql, const SqlParams& params, const QStringList& fields,
                   const std::function<void(const QStringList&)>& onRow,
                   const QStringList& optionalFields) {
    QList<int> columns; // -1: an optional field the result does not have
    // One row at a time: a long list is never held twice, as texts and as the caller's values.
    QStringList row;
    return runQuery(
        sql, params, kDataDbName,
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
                row << (col >= 0 ? columnText(st, col) : QString());
            onRow(row);
        });
}

DbResult QueryFields(const QString& sql, const SqlParams& params, const QStringList& fields,
                     QList<QStringList>* rows) {
    QList<QStringList> read;
    const DbResult result =
        QueryEach(sql, params, fields, [&read](const QStringList& row) { read.append(row); });
    if (result)
        *rows = std::move(read);
    return result;
}

DbResult RecordExists(const QString& sql, const SqlParams& params, bool* exists) {
    const TSQLiteTable table = QueryTable(sql, params, kDataDbName);
    if (exists)
        *exists = table.Count() > 0;
    return table.result();
}

bool TransactionOpen(const QString& dbName) {
    const auto it = connections().find(GetDBFileName(dbName));
    return it != connections().end() && sqlite3_get_autocommit(it->second->db()) == 0;
}

namespace {

// What an insert that ended in SQLITE_FULL ran into when its table's row IDs are used up: the
// largest ID is taken (AUTOINCREMENT never reuses a smaller one), which SQLite reports as a
// full disk. Empty when it is a full disk indeed.
QString exhaustedIdText(sqlite3* db, const QString& sql) {
    static const QRegularExpression insertInto(
        QStringLiteral("^\\s*insert\\s+into\\s+(tb_Plan|tb_Holiday|tb_Log)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = insertInto.match(sql);
    if (!match.hasMatch())
        return {};
    const QString table = match.captured(1);
    Statement st;
    const QString query = QStringLiteral("select seq from sqlite_sequence where lower(name) = ? "
                                         "union all select max(ID) from %1")
                              .arg(table);
    if (!prepare(db, query, {table.toLower()}, st).isEmpty())
        return {};
    bool exhausted = false;
    while (sqlite3_step(st.stmt) == SQLITE_ROW) {
        if (sqlite3_column_type(st.stmt, 0) == SQLITE_INTEGER &&
            sqlite3_column_int64(st.stmt, 0) == std::numeric_limits<sqlite3_int64>::max())
            exhausted = true;
    }
    if (!exhausted)
        return {};
    const QString lower = table.toLower();
    const QString what = lower == QLatin1String("tb_log")       ? QStringLiteral("运行日志")
                         : lower == QLatin1String("tb_holiday") ? QStringLiteral("假期")
                                                                : QStringLiteral("计划");
    return QStringLiteral("%1的记录ID已用尽（%2 中已有最大的ID %3），无法再添加记录。")
        .arg(what, table, QString::number(std::numeric_limits<qint64>::max()));
}

} // namespace

DbResult ExecuteSQL(const QString& sql, const SqlParams& params, const QString& dbName) {
    const ReturnWhenIdle giveBack(dbName);
    auto failed = [](const QString& text) {
        return DbResult::failure(DbResult::Kind::Statement, text);
    };
    sqlite3* db = nullptr;
    try {
        db = connectionFor(dbName);
    } catch (const OpenFailure& e) {
        return failed(e.message);
    }
    Statement st;
    const QString failure = prepare(db, sql, params, st);
    if (!failure.isEmpty())
        return failed(failure);
    int rc;
    while ((rc = sqlite3_step(st.stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        QString text = failureText("Error executing SQL statement", rc, sql,
                                   QString::fromUtf8(sqlite3_errmsg(db)));
        if ((rc & 0xff) == SQLITE_FULL) {
            if (const QString exhausted = exhaustedIdText(db, sql); !exhausted.isEmpty())
                text = exhausted;
        }
        dropIfBroken(dbName, rc);
        return failed(text);
    }
    return {};
}

bool ParseId(const QString& cell, qint64* id) {
    bool ok = false;
    const qint64 value = cell.toLongLong(&ok);
    if (!ok || cell.trimmed() != cell || cell.startsWith(QLatin1Char('+')))
        return false;
    if (id)
        *id = value;
    return true;
}

namespace {

DbResult badRowId(const QString& shown) {
    return DbResult::failure(DbResult::Kind::BadRowId, QStringLiteral("记录ID无效: ") + shown);
}

} // namespace

DbResult TakeRowId(const QString& cell, qint64* id) {
    return ParseId(cell, id) ? DbResult() : badRowId(cell);
}

DbResult TakeRowId(qint64 id) {
    return id > 0 ? DbResult() : badRowId(QString::number(id));
}
