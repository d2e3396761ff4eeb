#include "core/storage/DbConnection.h"

#include "core/storage/DataFolder.h"
#include "core/storage/FileSafety.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <limits>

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

} // namespace

QString DbFailureText(const char* step, int code, const QString& sql, const QString& engineMsg) {
    return QString::fromLatin1(step) + QStringLiteral(".\rError [") + QString::number(code) +
           QStringLiteral("]: ") + QString::fromUtf8(sqlite3_errstr(code)) +
           QStringLiteral(".\r\"") + sql + QStringLiteral("\": ") + engineMsg;
}

FileIdentity FileIdentity::of(const QByteArray& nativePath) {
    FileIdentity id;
    struct stat st {};
    if (::stat(nativePath.constData(), &st) == 0)
        id = {st.st_dev, st.st_ino, true};
    return id;
}

DbConnection::DbConnection(const QString& path, const QByteArray& key) : m_opening(++g_openings) {
    const bool isNew = !QFileInfo::exists(path);
    if (isNew && !MakeDataFolder(QFileInfo(path).absolutePath()))
        throw DbOpenFailure{QStringLiteral("无法创建数据文件夹: ") +
                            QFileInfo(path).absolutePath()};
    // A link is followed only as the settings file's are (to a file of this user in the
    // home or data folder): a dangling one would have the file created wherever it points,
    // and one to a file elsewhere would keep the data where others may read it.
    const QString refusal = LinkRefusal(path);
    if (!refusal.isEmpty())
        throw DbOpenFailure{refusal};
    if (isNew)
        createPrivateFile(path);
    const int flags = SQLITE_OPEN_READWRITE | (isNew ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK)
        fail("Could not open database", rc, path);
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
            throw DbOpenFailure{DbFailureText("Could not create database", rc, path, msg)};
        }
    }
    useDurableJournal();
    m_nativePath = QFile::encodeName(path);
    m_identity = FileIdentity::of(m_nativePath);
}

DbConnection::~DbConnection() {
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool DbConnection::idle() const {
    return sqlite3_get_autocommit(m_db) != 0 && !sqlite3_next_stmt(m_db, nullptr);
}

QString DbConnection::fileChange() const {
    const FileIdentity now = FileIdentity::of(m_nativePath);
    if (now == m_identity)
        return {};
    const QString path = DisplayPath(QFile::decodeName(m_nativePath));
    if (!now.exists)
        return QStringLiteral("数据文件“%1”在程序运行时被删除，将在原位置重新创建，"
                              "之后的数据写入新文件。")
            .arg(path);
    return QStringLiteral("数据文件“%1”在程序运行时被替换，之后的数据写入现在位于该位置的文件。")
        .arg(path);
}

// A rollback journal with full syncs: every commit is in the database file itself and on
// the disk before the statement returns, so a power cut loses nothing that had returned
// and a copy of the one file holds every row. A file left in write-ahead mode by an
// earlier version is converted here (its log is folded into the file); when another
// process holds it open, it stays as it is until the next open.
void DbConnection::useDurableJournal() {
    sqlite3_exec(m_db, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    // The lists are read whole only when they change, so a small page cache costs a reread
    // of the file then (kept by the system's own cache) and keeps the program's memory from
    // growing with the number of plans.
    sqlite3_exec(m_db, "PRAGMA cache_size=-256;", nullptr, nullptr, nullptr);
}

void DbConnection::fail(const char* step, int rc, const QString& path) {
    const QString msg =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    throw DbOpenFailure{DbFailureText(step, rc, path, msg)};
}

DbStatement::~DbStatement() {
    finalize();
}

void DbStatement::finalize() {
    if (stmt)
        sqlite3_finalize(stmt);
    stmt = nullptr;
}

QString DbPrepare(sqlite3* db, const QString& sql, const SqlParams& params, DbStatement& st) {
    const QByteArray utf8 = sql.toUtf8();
    int rc =
        sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), &st.stmt, nullptr);
    if (rc != SQLITE_OK)
        return DbFailureText("Error executing SQL", rc, sql, QString::fromUtf8(sqlite3_errmsg(db)));
    if (!st.stmt)
        return DbFailureText("Could not prepare SQL statement", SQLITE_MISUSE, sql,
                             QStringLiteral("no statement"));
    if (params.size() != sqlite3_bind_parameter_count(st.stmt))
        return DbFailureText("Error executing SQL", SQLITE_RANGE, sql,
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
            return DbFailureText("Error executing SQL", rc, sql,
                                 QString::fromUtf8(sqlite3_errmsg(db)));
    }
    return {};
}

QString DbColumnText(sqlite3_stmt* st, int col) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(st, col)) : QString();
}

// The largest ID is taken (AUTOINCREMENT never reuses a smaller one), which SQLite reports as a
// full disk.
QString DbExhaustedIdText(sqlite3* db, const QString& sql) {
    static const QRegularExpression insertInto(
        QStringLiteral("^\\s*insert\\s+into\\s+(tb_Plan|tb_Holiday|tb_Log)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = insertInto.match(sql);
    if (!match.hasMatch())
        return {};
    const QString table = match.captured(1);
    DbStatement st;
    const QString query = QStringLiteral("select seq from sqlite_sequence where lower(name) = ? "
                                         "union all select max(ID) from %1")
                              .arg(table);
    if (!DbPrepare(db, query, {table.toLower()}, st).isEmpty())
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
