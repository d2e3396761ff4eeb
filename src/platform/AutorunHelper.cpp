/*
 * Carries out registry-style autorun calls as XDG autostart desktop entries. The key argument is
 * ignored, and the name becomes <autostart folder>/<name>.desktop, whose text DesktopEntryText
 * builds from the name, a fixed comment and the value.
 */
#include "platform/AutorunHelper.h"

#include "core/storage/FileSafety.h"
#include "core/storage/PrivateFolder.h"
#include "platform/DesktopShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

bool WriteRegString(const QString& AKey, const QString& AName, const QString& AValue,
                    QString* refusal) {
    Q_UNUSED(AKey);
    const QString path = AutostartEntryPath(AName);
    const QString comment = QStringLiteral("开机自动启动");
    // Control characters in the path, name or value refuse the entry before anything is made. A
    // folder that cannot be made returns with `refusal` untouched, and a failed write that is not
    // a refusal sets it to empty text.
    QString why = ControlCharacterRefusal(path, {AName, AValue});
    if (why.isEmpty()) {
        const QString folder = AutostartFolder();
        if (!MakePrivateFolder(folder))
            return false;
        const FileWriteResult written = WriteFileSafely(
            path, DesktopEntryText(AName, comment, AValue, QString()).toUtf8(), {0600, false});
        if (written.ok())
            return true;
        if (written.outcome == FileWriteResult::Refused)
            why = written.message;
    }
    if (refusal)
        *refusal = why;
    return false;
}

bool DeleteRegValue(const QString& AKey, const QString& AName) {
    Q_UNUSED(AKey);
    const QString path = AutostartEntryPath(AName);
    // No regular file there gives false, so removing an entry that is absent reports failure.
    if (!QFileInfo(path).isFile())
        return false;
    return QFile::remove(path);
}
