#include "platform/AutorunHelper.h"

#include "platform/DesktopShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString AutostartFolder() {
    // XDG: an unset, empty or relative XDG_CONFIG_HOME means ~/.config.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(config + QStringLiteral("/autostart"));
}

QString AutostartEntryPath(const QString& AName) {
    return AutostartFolder() + QLatin1Char('/') + AName + QStringLiteral(".desktop");
}

bool WriteRegString(const QString& AKey, const QString& AName, const QString& AValue) {
    Q_UNUSED(AKey);
    const QString folder = AutostartFolder();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return false;
    QSaveFile file(AutostartEntryPath(AName));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text =
        DesktopEntryText(AName, QStringLiteral("开机自动启动"), AValue, QString()).toUtf8();
    if (file.write(text) != text.size())
        return false;
    return file.commit();
}

bool DeleteRegValue(const QString& AKey, const QString& AName) {
    Q_UNUSED(AKey);
    const QString path = AutostartEntryPath(AName);
    if (!QFileInfo(path).isFile())
        return false;
    return QFile::remove(path);
}
