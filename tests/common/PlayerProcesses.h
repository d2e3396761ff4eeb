#pragma once

// Players of a central schedule as real processes, for the tests with a real server: the
// program run to its end, a player started and stopped, its log and its local tables read.
// Every process gets the environment of platform/HeadlessProcess.h under one home folder.

#include "TestDatabase.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "platform/HeadlessProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>

namespace PlayerProcesses {

// The command line of a headless player of `connInfo`.
inline QStringList playerArgs(const QString& connInfo, const QString& zone, const QString& name) {
    return {"--headless", "--central", connInfo, "--zone", zone, "--player", name};
}

// The program run to its end (at most 30 s): exit code (-1 when it did not end), output, errors.
struct Run {
    int code = -1;
    QString out, errors;
};
inline Run program(const QString& home, const QString& dataDir, const QStringList& args,
                   const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(HeadlessProcess::environment(home, dataDir));
    p.start(HeadlessProcess::programPath(), args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    Run r;
    if (!p.waitForFinished(30000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Starts the program with `args`; its errors go to player.log in the data folder unless
// keepErrors, when the caller reads them from the process.
inline bool start(QProcess& p, const QString& home, const QString& dataDir, const QStringList& args,
                  bool keepErrors = false) {
    p.setProcessEnvironment(HeadlessProcess::environment(home, dataDir));
    if (!keepErrors)
        p.setStandardErrorFile(QDir(dataDir).filePath("player.log"));
    p.start(HeadlessProcess::programPath(), args);
    return p.waitForStarted(5000);
}

// Ends a process as the service manager would (SIGTERM), killing it when it does not end.
inline void stop(QProcess& p) {
    if (p.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(p.processId()), SIGTERM);
    if (!p.waitForFinished(15000))
        p.kill();
    p.waitForFinished(5000);
}

inline QString playerLog(const QString& dataDir) {
    QFile f(QDir(dataDir).filePath("player.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The first column of a query on a player's local Data.dll, in the query's order or sorted;
// empty before the player has made the file.
enum class Order { AsGiven, Sorted };
inline QStringList localColumn(const QString& dataDir, const QString& sql,
                               Order order = Order::Sorted) {
    if (!QFile::exists(QDir(dataDir).filePath("Data.dll")))
        return {};
    SetDataFolderOverride(dataDir);
    QStringList out;
    for (TSQLiteTable t = QueryTable(sql); !t.Eof(); t.Next())
        out << t.FieldAsString(0);
    CloseAllDatabases();
    SetDataFolderOverride(QString());
    if (order == Order::Sorted)
        out.sort();
    return out;
}

inline QStringList planNamesOf(const QString& dataDir) {
    return localColumn(dataDir, QStringLiteral("select PlanName from tb_Plan"));
}
inline QStringList holidaysOf(const QString& dataDir) {
    return localColumn(dataDir, QStringLiteral("select HolidayName from tb_Holiday"));
}
inline QStringList runLogOf(const QString& dataDir) {
    return localColumn(dataDir, QStringLiteral("select PlanName || '=' || Status from tb_Log"));
}

} // namespace PlayerProcesses
