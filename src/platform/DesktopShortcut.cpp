/*
 * Builds and writes Desktop Entry launchers. ControlCharacterRefusal first checks every value for
 * control characters. DesktopEntryText then assembles the lines, quoting the Exec path with
 * QuoteExecArgument and escaping the other values. DesktopFolder finds the target from the
 * user-dirs file or the standard desktop location, and CreateDesktopShortcut hands it to
 * WriteLauncher, which writes through WriteFileSafely.
 */
#include "platform/DesktopShortcut.h"

#include "core/storage/FileSafety.h"
#include "core/storage/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString QuoteExecArgument(const QString& argument) {
    // Inside double quotes, ", `, $ and \ are escaped with a backslash; the Exec key is itself
    // a string value, so every backslash is doubled once more.
    QString quoted;
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // For example, a"b becomes a\"b in the loop and a\\"b here, and is returned as "a\\"b". A
    // single backslash ends up as four.
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    if (argument.contains(QLatin1Char('%')))
        quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

// A string value escapes its backslashes; control characters never get this far.
QString escapeValue(const QString& value) {
    QString out = value;
    return out.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
}

} // namespace

QString ControlCharacterRefusal(const QString& entryPath, const QStringList& values) {
    for (const QString& value : values) {
        if (HasControlCharacter(value))
            return QStringLiteral("已拒绝写入“%1”：“%2”含有换行符或其他控制字符。")
                .arg(DisplayPath(entryPath), DisplayPath(value));
    }
    return {};
}

QString DesktopEntryText(const QString& name, const QString& comment, const QString& executablePath,
                         const QString& iconPath) {
    // The refusal text is thrown away; only whether there is one matters, so no path is needed.
    if (!ControlCharacterRefusal(QString(), {name, comment, executablePath, iconPath}).isEmpty())
        return {};
    // The working directory is the executable's folder, e.g. "/opt/app" for "/opt/app/player".
    const QString workDir = QFileInfo(executablePath).absolutePath();
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.0\n");
    text += QStringLiteral("Name=") + escapeValue(name) + QLatin1Char('\n');
    text += QStringLiteral("Comment=") + escapeValue(comment) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + QuoteExecArgument(executablePath) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + escapeValue(workDir) + QLatin1Char('\n');
    // An empty icon path leaves out the Icon key entirely.
    if (!iconPath.isEmpty())
        text += QStringLiteral("Icon=") + escapeValue(iconPath) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("Categories=AudioVideo;Audio;Player;\n");
    return text;
}

namespace {

// The desktop folder as the user-dirs file names it ("$HOME/…" or an absolute path), or empty.
QString namedDesktopFolder() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QFile file(QDir(config).filePath(QStringLiteral("user-dirs.dirs")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString key = QStringLiteral("XDG_DESKTOP_DIR=");
    // Only the first line that starts exactly with the key counts, so a commented-out line
    // beginning with # never matches.
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(key))
            continue;
        QString value = line.mid(key.size());
        // For example, XDG_DESKTOP_DIR="$HOME/Desk" loses its quotes, and $HOME is replaced by the
        // home folder, giving "/home/u/Desk". A value that is still relative after this gives an
        // empty result.
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
            value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (value.startsWith(QStringLiteral("$HOME")))
            value = QDir::homePath() + value.mid(5);
        return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : QString();
    }
    return {};
}

} // namespace

QString DesktopFolder() {
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString named = namedDesktopFolder();
    if (!named.isEmpty()) {
        // A desktop named as the home folder itself means there is no desktop, so nothing is ever
        // written into home.
        if (named == home)
            return {};
        // The result is also empty when MakePrivateFolder reports failure.
        return MakePrivateFolder(named) ? named : QString();
    }
    const QString fallback = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The fallback is never created; it must already exist as a folder other than home.
    if (fallback.isEmpty() || QDir::cleanPath(fallback) == home || !QFileInfo(fallback).isDir())
        return {};
    return fallback;
}

QString WriteLauncher(const QString& folder, const QString& productTitle,
                      const QString& versionText, const QString& executablePath,
                      const QString& iconPath, QString* error) {
    // Only the first five characters of the version go into the file name: "V2017.3.1" gives
    // "<title> V2017.desktop", while the Name key keeps the full version.
    const QString path = QDir(folder).filePath(productTitle + QLatin1Char(' ') +
                                               versionText.left(5) + QStringLiteral(".desktop"));
    const QString name = productTitle + QLatin1Char(' ') + versionText;
    // The refusal names the file's path. These are the same four values DesktopEntryText checks,
    // so its empty result is never reached after this passes.
    QString why = ControlCharacterRefusal(path, {name, productTitle, executablePath, iconPath});
    if (why.isEmpty()) {
        // A launcher must stay executable by its owner to be started from the desktop.
        const FileWriteResult written = WriteFileSafely(
            path, DesktopEntryText(name, productTitle, executablePath, iconPath).toUtf8(),
            {0700, false});
        if (written.ok())
            return path;
        // A failed write reports WriteFileSafely's own message.
        why = written.message;
    }
    if (error)
        *error = why;
    return {};
}

QString CreateDesktopShortcut(const QString& productTitle, const QString& versionText,
                              const QString& executablePath, const QString& iconPath,
                              QString* error) {
    const QString desktop = DesktopFolder();
    if (desktop.isEmpty()) {
        if (error)
            *error = QStringLiteral("没有桌面文件夹");
        return {};
    }
    return WriteLauncher(desktop, productTitle, versionText, executablePath, iconPath, error);
}
