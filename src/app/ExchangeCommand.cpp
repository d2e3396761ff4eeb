/*
 * Runs the "--import" and "--export" modes on the data folder's database with no window.
 * RunExchangeCommand checks the arguments and opens the database without creating the folder. It
 * then either writes the CSV export or hands the file to runImport. runImport asks for a proposal
 * of rows, prints one tab-separated line per row and one error line per note, and stops there
 * unless --yes was given. A write goes through the central schedule when CommandCentralRoute
 * returns one; that schedule is set globally only around WriteImportRows.
 */
#include "app/ExchangeCommand.h"

#include "app/CommandCentralRoute.h"
#include "app/CommandReporter.h"
#include "app/Commands.h"
#include "core/exchange/ImportFile.h"
#include "core/exchange/ImportWrite.h"
#include "core/model/StoredText.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseNotices.h"
#include "core/storage/FileSafety.h"
#include "core/storage/SqliteHelper.h"
#include "platform/EngineLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {

// A refusal: the reason on standard error, exit status 2.
int fail(const QString& text) {
    return PrintLine(stderr, text, 2);
}

// A stored text on one line: control characters are written as escapes.
QString cell(const QString& text) {
    return EscapeControls(text);
}

// The cells are state, kind and name, then begin and end dates for every kind but a plan, then the
// arrangement. Only trailing empty cells are dropped. A plan row with no arrangement ends after
// its name with no trailing tab. An empty end date before a non-empty arrangement stays as an
// empty cell, so the columns keep their places.
QString rowLine(const ImportRow& row) {
    const QString name = row.kind == ImportKind::Plan ? row.plan.name : row.name;
    QStringList cells{ImportRowStateText(row), ImportKindText(row.kind), cell(name)};
    if (row.kind != ImportKind::Plan)
        cells << DateText(row.begin) << DateText(row.end);
    cells << cell(ImportRowArrangement(row));
    while (!cells.isEmpty() && cells.last().isEmpty())
        cells.removeLast();
    return cells.join(QLatin1Char('\t'));
}

int runImport(Database& db, const QString& file, bool write) {
    const ImportProposal proposal = ProposeImportFile(db, file);
    if (!proposal.ok())
        return fail(proposal.error);
    int toAdd = 0;
    for (const ImportRow& row : proposal.rows) {
        PrintLine(stdout, rowLine(row));
        // Counts rows that are neither present already nor skipped; the bool adds 0 or 1.
        toAdd += !row.exists && row.kind != ImportKind::Skip;
    }
    for (const QString& note : proposal.notes)
        PrintLine(stderr, QStringLiteral("未导入: ") + cell(note));
    // A preview writes nothing and exits 0, whatever the rows say.
    if (!write) {
        PrintLine(stdout,
                  QStringLiteral("将添加 %1 条；这只是预览，没有写入。加 --yes 写入。").arg(toAdd));
        return 0;
    }
    // On a player the import goes to the central server.
    EngineClient engine;
    const std::unique_ptr<CentralSchedule> central = CommandCentralRoute(engine, db);
    SetCentralSchedule(central.get());
    CommandReporter report;
    const ImportWritten written =
        WriteImportRows(db, report.reporter, proposal.rows, nullptr, Actor::LocalCommand());
    // Cleared before the result is checked, so the failing path also leaves no central schedule
    // set.
    SetCentralSchedule(nullptr);
    if (!written.ok())
        return fail(QStringLiteral("导入失败，没有写入任何内容: ") + written.error);
    for (const QString& skipped : written.skipped)
        PrintLine(stderr, QStringLiteral("未导入: ") + cell(skipped));
    PrintLine(stdout, QStringLiteral("已添加 %1 条。").arg(written.added));
    return 0;
}

} // namespace

bool IsExchangeCommand(int argc, char* argv[]) {
    return argc > 1 &&
           (std::strcmp(argv[1], "--import") == 0 || std::strcmp(argv[1], "--export") == 0);
}

int RunExchangeCommand(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("timingplaymusic"));
    // Drops the program name; IsExchangeCommand has already checked that the next argument is
    // "--import" or "--export".
    QStringList args = QCoreApplication::arguments().mid(1);
    const QString option = args.takeFirst();
    const bool import = option == QLatin1String("--import");
    // Only an import takes "--yes", and any number of copies count once. With "--export", a
    // "--yes" stays in args and makes the usage check fail.
    const bool yes = import && args.removeAll(QStringLiteral("--yes")) > 0;
    if (args.size() != 1)
        return fail(import ? QStringLiteral("用法: timingplaymusic --import 文件 [--yes]")
                           : QStringLiteral("用法: timingplaymusic --export 文件.csv"));
    // A relative name is resolved against the current directory.
    const QString file = QFileInfo(args.first()).absoluteFilePath();

    ApplyDataFolderSetting(false); // the folder is never created here
    const std::unique_ptr<Database> db = Database::ForDataFolder();
    ShowDatabaseNotices(*db);
    // Without the database file there is nothing to read or write into, so the command refuses
    // with status 2.
    if (!QFileInfo(db->path()).isFile())
        return fail(QStringLiteral("没有数据库文件 %1").arg(DisplayPath(db->path())));
    int status = 0;
    if (import) {
        status = runImport(*db, file, yes);
    } else {
        const QString refused = ExportCsvFile(*db, file);
        // The comma expression prints the success line and then yields 0.
        status = refused.isEmpty()
                     ? (PrintLine(stdout, QStringLiteral("已导出到 %1").arg(DisplayPath(file))), 0)
                     : fail(refused);
    }
    return status;
}
