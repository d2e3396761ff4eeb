#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// Builds small MP3 files at test time with sox (synthesis) and lame (encoding), so no binary
// music has to live in the repository.
namespace Mp3Fixture {

// Empty when sox and lame are both installed, else the names of the missing tools.
inline QString missingTools() {
    QStringList missing;
    for (const char* tool : {"sox", "lame"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            missing << QString::fromLatin1(tool);
    }
    return missing.join(QStringLiteral(", "));
}

inline bool run(const QString& program, const QStringList& args, QString* error) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString();
        return false;
    }
    return true;
}

// Writes dir/name: sox renders 44.1 kHz stereo from `soxEffects` (e.g. {"synth", "3", "sine",
// "440"}), lame encodes it with `lameArgs` (e.g. {"-b", "128"}; "-t" leaves out the Xing tag).
inline bool synth(const QString& dir, const QString& name, const QStringList& soxEffects,
                  const QStringList& lameArgs, QString* error) {
    const QString wav = QDir(dir).filePath(name + QStringLiteral(".wav"));
    const QString mp3 = QDir(dir).filePath(name);
    if (!run(QStringLiteral("sox"),
             QStringList{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("44100"),
                         QStringLiteral("-c"), QStringLiteral("2"), wav} +
                 soxEffects,
             error))
        return false;
    const bool ok =
        run(QStringLiteral("lame"),
            QStringList{QStringLiteral("--quiet")} + lameArgs + QStringList{wav, mp3}, error);
    QFile::remove(wav);
    return ok;
}

// Writes `to` holding the first `bytes` bytes of `from` (a download cut short).
inline bool truncated(const QString& from, const QString& to, qint64 bytes) {
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    return out.write(in.read(bytes)) == bytes;
}

inline bool writeFile(const QString& path, const QByteArray& content) {
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(content) == content.size();
}

} // namespace Mp3Fixture
