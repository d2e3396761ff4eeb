/*
 * Sets up the central schedule on a PostgreSQL server from the local data folder, and works out
 * the central-player configuration of an engine or command. Initialization opens the local
 * database without creating the folder. initCentral then runs every server step inside one
 * transaction that holds an advisory lock. When the tables exist, it upgrades them and imports
 * local users. Otherwise it creates the schema and imports local plans, holidays, rules and users.
 * CentralPlayerConfigFor takes connection, zone and player from the arguments or the settings,
 * then checks the connection string and the local calendar columns.
 */
#include "app/CentralCommand.h"

#include "app/Commands.h"
#include "central/CentralSchema.h"
#include "central/CentralSync.h"
#include "central/CentralUserSchema.h"
#include "central/PgConnection.h"
#include "core/storage/CalendarSchema.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseNotices.h"
#include "core/storage/FileSafety.h"
#include "core/storage/Settings.h"
#include "core/storage/SqliteHelper.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

// A refusal: the reason on standard error, exit status 2.
int fail(const QString& text) {
    return PrintLine(stderr, text, 2);
}

// The value after `option`; null when it is missing.
QString optionValue(const QStringList& args, const QString& option) {
    // Only the first occurrence counts. The option as the last argument gives a null string, which
    // callers can tell apart from an empty value with isNull.
    const qsizetype at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

// What became of the data folder's users, when there were any; never their hashes.
void printUsers(const CentralUserImport& users) {
    // Nothing is printed when no user was either added or skipped.
    if (users.added == 0 && users.skipped == 0)
        return;
    QString line = QStringLiteral("用户 %1 个已存入中心数据库").arg(users.added);
    if (users.skipped > 0)
        line += QStringLiteral("，%1 个因中心数据库已有同名用户没有存入").arg(users.skipped);
    PrintLine(stdout, line + QStringLiteral("。"));
}

int initCentral(Database& local, const QString& connInfo, const QString& zone) {
    PgConnection db;
    QString error;
    // When the connection fails, nothing has been sent to the server yet.
    if (!db.open(connInfo, 10, &error))
        return fail(QStringLiteral("无法连接中心数据库: ") + error);
    bool exists = false;
    // One transaction; the lock keeps a second init from racing this one.
    if (!db.exec("BEGIN", {}, nullptr, &error) ||
        !db.exec("SELECT pg_advisory_xact_lock(7311)", {}, nullptr, &error) ||
        !CentralSchemaExists(db, &exists, &error))
        return fail(QStringLiteral("中心数据库出错: ") + error);
    CentralUserImport users;
    if (exists) {
        // Tables of an earlier version get the columns and tables this one uses; the users
        // whose names the server does not have are taken in.
        if (!UpgradeCentralSchema(db, &error) || !ImportLocalUsers(db, local, &users, &error) ||
            !db.exec("COMMIT", {}, nullptr, &error))
            return fail(QStringLiteral("中心数据库出错: ") + error);
        // The "no change" line appears only when no user was added; skipped users alone do not
        // count as a change.
        if (users.added == 0)
            PrintLine(stdout, QStringLiteral("中心数据库的表已存在，没有改动。"));
        else
            PrintLine(stdout, QStringLiteral("中心数据库的表已存在。"));
        printUsers(users);
        return 0;
    }
    CentralImport counts;
    // Any failing step returns before COMMIT, so the transaction is left uncommitted, which is
    // what the message tells the user.
    if (!CreateCentralSchema(db, &error) ||
        !ImportLocalSchedule(db, local, zone, &counts, &error) ||
        !ImportLocalUsers(db, local, &users, &error) || !db.exec("COMMIT", {}, nullptr, &error))
        return fail(QStringLiteral("建立中心数据库失败，没有写入任何内容: ") + error);
    PrintLine(stdout,
              QStringLiteral("已建立中心数据库：区域 %1 的计划 %2 条，节假日 %3 条，规则 %4 条。")
                  .arg(zone)
                  .arg(counts.plans)
                  .arg(counts.holidays)
                  .arg(counts.rules));
    printUsers(users);
    return 0;
}

} // namespace

bool IsCentralInitCommand(int argc, char* argv[]) {
    return argc > 1 && std::strcmp(argv[1], "--central-init") == 0;
}

int RunCentralInitCommand(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("timingplaymusic"));
    // mid(1) drops the program name. A correct call then has exactly four entries: the option, the
    // connection string, "--zone" and the zone.
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString connInfo = optionValue(args, QStringLiteral("--central-init"));
    const QString zone = optionValue(args, QStringLiteral("--zone")).trimmed();
    // A blank zone such as "  " is empty after trimming and gets the usage line.
    if (args.size() != 4 || connInfo.isNull() || zone.isEmpty())
        return fail(QStringLiteral("用法: timingplaymusic --central-init 连接字符串 --zone 区域"));
    if (const QString refused = ConnInfoRefusal(connInfo); !refused.isEmpty())
        return fail(refused);

    ApplyDataFolderSetting(false); // the folder is never created here
    const std::unique_ptr<Database> local = Database::ForDataFolder();
    ShowDatabaseNotices(*local);
    // The server is contacted only when the local database file exists.
    if (!QFileInfo(local->path()).isFile())
        return fail(QStringLiteral("没有数据库文件 %1").arg(DisplayPath(local->path())));
    return initCentral(*local, connInfo, zone);
}

// Whenever "--central" appears, the arguments are used, even without a value. The settings are
// read only when it is absent.
bool CentralPlayerConfigFor(Database& db, const QStringList& arguments, CentralPlayerConfig* out,
                            QString* error) {
    CentralPlayerConfig config;
    const qsizetype at = arguments.indexOf(QStringLiteral("--central"));
    if (at >= 0) {
        config.connInfo = optionValue(arguments, QStringLiteral("--central"));
        config.zone = optionValue(arguments, QStringLiteral("--zone")).trimmed();
        config.player = optionValue(arguments, QStringLiteral("--player")).trimmed();
    } else {
        const Settings settings = ReadSettings();
        config.connInfo = settings.centralConnInfo;
        config.zone = settings.centralZone;
        config.player = settings.centralPlayer;
    }
    // No setup at all is not an error: the function returns false and leaves *error untouched. An
    // empty connection string given on the command line falls through to the error below instead.
    if (at < 0 && config.connInfo.isEmpty())
        return false;
    // A partial setup is an error, e.g. a connection string and zone but no player.
    if (config.connInfo.isEmpty() || config.zone.isEmpty() || config.player.isEmpty()) {
        *error = QStringLiteral("中心数据库需要连接字符串、区域和播放端名称 (--central 连接字符串 "
                                "--zone 区域 --player 名称，或设置文件 [Central] 中的 ConnInfo、"
                                "Zone、Player)");
        return false;
    }
    if (const QString refused = ConnInfoRefusal(config.connInfo); !refused.isEmpty()) {
        *error = refused;
        return false;
    }
    // The copy writes day rules and plan schedules: the local file gets their columns first.
    if (const DbResult schema = EnsureCalendarSchema(db); !schema) {
        *error = schema.error();
        return false;
    }
    // The local path and key are filled in only after every check has passed, so *out stays
    // unchanged on any false return.
    config.localPath = db.path();
    config.localKey = db.key();
    config.log = LogLine;
    *out = std::move(config);
    return true;
}
