#include "platform/DesktopShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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
    quoted.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    if (argument.contains(QLatin1Char('%')))
        quoted.replace(QStringLiteral("%"), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

namespace {

// Escapes a value of a string key: backslash and the control characters that would end or
// break the line.
QString escapeValue(const QString& value) {
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out;
}

} // namespace

QString DesktopEntryText(const QString& name, const QString& comment, const QString& executablePath,
                         const QString& iconPath) {
    const QString workDir = QFileInfo(executablePath).absolutePath();
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.0\n");
    text += QStringLiteral("Name=") + escapeValue(name) + QLatin1Char('\n');
    text += QStringLiteral("Comment=") + escapeValue(comment) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + QuoteExecArgument(executablePath) + QLatin1Char('\n');
    text += QStringLiteral("Path=") + escapeValue(workDir) + QLatin1Char('\n');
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
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (!line.startsWith(key))
            continue;
        QString value = line.mid(key.size());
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
    const QString named = namedDesktopFolder();
    if (!named.isEmpty()) {
        if (named == QDir::cleanPath(QDir::homePath()))
            return {};
        return QDir().mkpath(named) ? named : QString();
    }
    const QString fallback = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (fallback.isEmpty() || QDir::cleanPath(fallback) == QDir::cleanPath(QDir::homePath()) ||
        !QFileInfo(fallback).isDir())
        return {};
    return fallback;
}

QString WriteLauncher(const QString& folder, const QString& productTitle,
                      const QString& versionText, const QString& executablePath,
                      const QString& iconPath, QString* error) {
    const QString path = QDir(folder).filePath(productTitle + QLatin1Char(' ') +
                                               versionText.left(5) + QStringLiteral(".desktop"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    file.write(DesktopEntryText(productTitle + QLatin1Char(' ') + versionText, productTitle,
                                executablePath, iconPath)
                   .toUtf8());
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return {};
    }
    QFile::setPermissions(path,
                          QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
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
