/*
 * Runs the --backup and --restore command lines without a window. A QCoreApplication is made
 * first, which gives the arguments and the application name. The data folder comes from the
 * environment variable and is not created. The database of that folder is then opened. Backup
 * needs an existing database file and copies it. Restore takes the single-instance guard on the
 * data folder before it replaces the database. Every outcome goes through PrintLine, whose return
 * value becomes the exit status.
 */
#include "app/BackupCommand.h"

#include "app/Commands.h"
#include "core/storage/Backup.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseNotices.h"
#include "core/storage/SqliteHelper.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {} // namespace

// Only the first argument decides, so "--backup" further down the list does not make this a backup
// command.
bool IsBackupCommand(int argc, char* argv[]) {
    return argc > 1 &&
           (std::strcmp(argv[1], "--backup") == 0 || std::strcmp(argv[1], "--restore") == 0);
}

// Expects IsBackupCommand to have held, since args.at(1) needs at least one argument after the
// program name.
int RunBackupCommand(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("timingplaymusic"));
    const QStringList args = QCoreApplication::arguments();
    const bool backup = args.at(1) == QLatin1String("--backup");
    // Exactly one file must follow the option, e.g. "--backup a.db". No file or an extra argument
    // prints the usage with status 2.
    if (args.size() != 3)
        return PrintLine(stderr, QStringLiteral("用法: timingplaymusic %1 文件").arg(args.at(1)),
                         2);
    // The file is made absolute against the working folder, so the printed path is the full one.
    const QString file = QFileInfo(args.at(2)).absoluteFilePath();

    ApplyDataFolderSetting(false); // the folder is never created here
    const std::unique_ptr<Database> db = Database::ForDataFolder();
    ShowDatabaseNotices(*db);
    const QString database = db->path();
    if (backup) {
        // Checked before copying, so a folder without a database reports that path instead of a
        // copy error.
        if (!QFileInfo(database).isFile())
            return PrintLine(
                stderr, QStringLiteral("没有数据库文件 %1").arg(QDir::toNativeSeparators(database)),
                2);
        const DbResult done = BackupDatabase(*db, file);
        if (!done)
            return PrintLine(stderr, done.error(), 2);
        return PrintLine(stdout, QStringLiteral("已备份到 %1").arg(QDir::toNativeSeparators(file)),
                         0);
    }

    // Held while the file is replaced, so that no program starts on the folder meanwhile.
    SingleInstance guard(DataFolder());
    // When another program already holds the folder, restore stops with status 3 before the
    // database is touched.
    if (!guard.tryStart())
        return PrintLine(stderr,
                         QStringLiteral("有程序正在此数据文件夹上运行，请先关闭它再恢复: %1")
                             .arg(QDir::toNativeSeparators(DataFolder())),
                         3);
    const DbResult done = RestoreDatabase(*db, file);
    if (!done)
        return PrintLine(stderr, done.error(), 2);
    return PrintLine(stdout, QStringLiteral("已从 %1 恢复").arg(QDir::toNativeSeparators(file)), 0);
}
