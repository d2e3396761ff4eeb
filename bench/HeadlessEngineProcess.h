#pragma once

// A windowless engine in a process of its own, for the benchmarks that measure it from outside:
// a private home and runtime folder, a data folder with plans stored before it starts, a tone to
// play, and the CPU the process has used.

#include "Mp3Fixture.h"
#include "PlanSeeding.h"
#include "TestDatabase.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>

#include <unistd.h>

class HeadlessEngineProcess {
public:
    QTemporaryDir home, data;
    QProcess process;
    QProcessEnvironment env;

    HeadlessEngineProcess() {
        const QString runtime = home.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // This process talks to the engine too, so it looks in the same runtime folder.
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("TIMINGPLAY_DATA_DIR", data.path());
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("QT_QPA_PLATFORM", "offscreen"); // for windows started against it
    }
    ~HeadlessEngineProcess() {
        process.terminate();
        process.waitForFinished(10000);
    }

    static QString programPath() {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../timingplaymusic");
    }

    // A 440 Hz tone of the given length in the data folder; its path, or empty on failure.
    QString makeTone(int seconds) {
        QString error;
        if (!Mp3Fixture::synth(data.path(), "tone.mp3",
                               {"synth", QString::number(seconds), "sine", "440"}, {"-b", "32"},
                               &error))
            return {};
        return data.filePath("tone.mp3");
    }

    // Stores daily plans before the engine starts: add() each, then closeDatabase().
    void openDatabase() {
        SetDataFolderOverride(data.path());
        ExecuteSQL(QStringLiteral("begin"));
    }
    bool addDailyPlan(const QString& name, const QTime& begin, const QTime& end,
                      const QString& music) {
        return InsertDailyPlan(name, begin, end, music);
    }
    void closeDatabase() {
        ExecuteSQL(QStringLiteral("commit"));
        CloseAllDatabases();
    }

    // The windowless engine; other arguments ({} for the program with its window) start
    // another way of running on the same folders.
    bool start(const QStringList& arguments = {QStringLiteral("--headless")}) {
        process.setProcessEnvironment(env);
        process.start(programPath(), arguments);
        return process.waitForStarted(5000);
    }

    // CPU seconds the process used so far (user + system); -1 when it cannot be read.
    static double cpuSeconds(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // The fields after the command name, which may hold blanks, closed by ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        return (fields.at(11).toDouble() + fields.at(12).toDouble()) / sysconf(_SC_CLK_TCK);
    }
    double cpuSeconds() const { return cpuSeconds(process.processId()); }
};
