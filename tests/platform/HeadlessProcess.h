#pragma once

// The windowless program as a real process for the tests that attack it: its path, an
// environment of its own (home, runtime folder, data folder, SDL's disk driver), the command that
// adds a user and the status command.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace HeadlessProcess {

inline QString programPath() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../timingplaymusic");
}

// home holds the home, configuration and (unless runtime is given) runtime folders.
inline QProcessEnvironment environment(const QString& home, const QString& dataDir,
                                       const QString& runtime = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TIMINGPLAY_DATA_DIR", dataDir);
    env.insert("HOME", home);
    env.insert("XDG_RUNTIME_DIR", runtime.isEmpty() ? QDir(home).filePath("runtime") : runtime);
    env.insert("XDG_CONFIG_HOME", QDir(home).filePath("config"));
    env.insert("SDL_AUDIODRIVER", "disk");
    env.insert("SDL_DISKAUDIOFILE", QDir(dataDir).filePath("out.raw"));
    return env;
}

// A private runtime folder inside home, as the session would make it.
inline bool makeRuntimeFolder(const QString& home) {
    const QString runtime = QDir(home).filePath("runtime");
    return QDir().mkpath(runtime) &&
           QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Adds a user by --add-user with the password on its input, as an operator adds one: whether
// it was added.
inline bool addUser(const QProcessEnvironment& env, const QString& name, const QString& role,
                    const QByteArray& password) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(programPath(), {"--add-user", name, role});
    process.write(password + '\n');
    process.closeWriteChannel();
    return process.waitForFinished(20000) && process.exitCode() == 0;
}

// Runs the status command: its exit code (-1 when it did not finish), output and errors.
struct StatusResult {
    int code = -1;
    QString out, errors;
};
inline StatusResult status(const QProcessEnvironment& env, const QString& program = QString(),
                           const QStringList& prefix = {}) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program.isEmpty() ? programPath() : program, prefix + QStringList{"--status"});
    StatusResult result;
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(2000);
        return result;
    }
    result.code = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.errors = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace HeadlessProcess
