#include "core/storage/Backup.h"

#include "core/storage/Database.h"
#include "core/storage/FileSafety.h"
#include "core/storage/SqliteHelper.h"

#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace {

// One connection of its own, closed when it goes.
struct Connection {
    sqlite3* db = nullptr;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (db)
            sqlite3_close_v2(db);
    }
    QString error() const { return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString(); }
};

DbResult failed(const QString& text) {
    return DbResult::failure(DbResult::Kind::Query, text);
}

// Opens a file with the database key; false with the reason.
bool openKeyed(const QString& path, const QByteArray& key, int flags, Connection* c,
               QString* error) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &c->db, flags, nullptr) != SQLITE_OK) {
        *error = c->error();
        return false;
    }
    if (sqlite3_key(c->db, key.constData(), static_cast<int>(key.size())) != SQLITE_OK) {
        *error = c->error();
        return false;
    }
    sqlite3_busy_timeout(c->db, 5000);
    return true;
}

// The first column of the first row of a query; false with the reason.
bool firstText(sqlite3* db, const char* sql, QString* text, QString* error) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        *text = value ? QString::fromUtf8(value) : QString();
    } else {
        *error = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(st);
    return rc == SQLITE_ROW;
}

// Whether an open database is whole and has the program's three tables; the reason when not.
QString checkOpen(sqlite3* db) {
    QString text, error;
    // A wrong key or a file that is no database fails on its first read.
    if (!firstText(db,
                   "select count(*) from sqlite_master where type = 'table' and name in "
                   "('tb_Plan', 'tb_Holiday', 'tb_Log')",
                   &text, &error))
        return QStringLiteral("不是本程序的数据库，或密钥不对 (%1)").arg(error);
    if (text != QLatin1String("3"))
        return QStringLiteral("缺少计划、节假日或运行日志表");
    if (!firstText(db, "pragma integrity_check", &text, &error))
        return error;
    if (text != QLatin1String("ok"))
        return QStringLiteral("文件已损坏 (%1)").arg(text);
    return {};
}

} // namespace

DbResult BackupDatabase(Database& db, const QString& target) {
    const QString source = db.path();
    if (!QFileInfo(source).isFile())
        return failed(QStringLiteral("备份失败: 没有数据库文件 %1").arg(source));
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    QString error;
    {
        Connection from, to;
        if (!openKeyed(source, db.key(), SQLITE_OPEN_READONLY, &from, &error))
            return failed(QStringLiteral("备份失败: 无法打开数据库: %1").arg(error));
        if (!openKeyed(part, db.key(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &to, &error))
            return failed(QStringLiteral("备份失败: 无法写入 %1: %2").arg(part, error));
        sqlite3_backup* backup = sqlite3_backup_init(to.db, "main", from.db, "main");
        if (!backup)
            return failed(QStringLiteral("备份失败: %1").arg(to.error()));
        // All pages in one step: the copy is the database as one read saw it. A writer that
        // holds the file is waited for a while.
        int rc = SQLITE_OK;
        for (int tries = 0; tries < 100; ++tries) {
            rc = sqlite3_backup_step(backup, -1);
            if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
                break;
            QThread::msleep(50);
        }
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) {
            error = QString::fromUtf8(sqlite3_errstr(rc));
        } else {
            error = checkOpen(to.db);
        }
    }
    if (!error.isEmpty()) {
        QFile::remove(part);
        return failed(QStringLiteral("备份失败: %1").arg(error));
    }
    QFile::setPermissions(part, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Renamed over the target: a reader of the target sees the old copy or the new one.
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) !=
        0) {
        QFile::remove(part);
        return failed(QStringLiteral("备份失败: 无法写入 %1").arg(target));
    }
    return {};
}

DbResult CheckBackupFile(const Database& db, const QString& file) {
    if (!QFileInfo(file).isFile())
        return failed(QStringLiteral("备份文件无法使用: %1 不是文件").arg(file));
    Connection c;
    QString error;
    if (!openKeyed(file, db.key(), SQLITE_OPEN_READONLY, &c, &error))
        return failed(QStringLiteral("备份文件无法使用: %1").arg(error));
    error = checkOpen(c.db);
    if (!error.isEmpty())
        return failed(QStringLiteral("备份文件无法使用: %1").arg(error));
    return {};
}

DbResult RestoreDatabase(Database& db, const QString& file) {
    if (DbResult checked = CheckBackupFile(db, file); !checked)
        return checked;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("恢复失败: 无法读取 %1").arg(file));
    const QByteArray content = in.readAll();
    in.close();
    // The kept connection would go on with the old file, and a journal the old file left
    // behind would be played into the new one.
    db.close();
    const QString path = db.path();
    QFile::remove(path + QStringLiteral("-journal"));
    const FileWriteResult written = WriteFileSafely(path, content);
    if (!written.ok())
        return failed(QStringLiteral("恢复失败: ") + written.message);
    return {};
}
