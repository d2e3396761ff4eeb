/*
 * Chooses the data folder once per process and caches the choice. An override set with
 * SetDataFolderOverride wins on every call while it is non-empty, and it does not clear the cached
 * choice.
 */
#include "DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString g_override;

// Creates the folder when it is missing, then asks whether it is writable, so a folder that exists
// but is read-only fails here.
bool usableFolder(const QString& path) {
    QDir dir(path);
    if (!dir.exists() && !QDir().mkpath(path))
        return false;
    return QFileInfo(path).isWritable();
}

} // namespace

void SetDataFolderOverride(const QString& folder) {
    g_override = folder;
}

QString DataFolder() {
    if (!g_override.isEmpty())
        return g_override;
    // Filled on the first call made without an override, e.g. "/opt/app/bin/Data" for an
    // executable in /opt/app/bin, and returned unchanged after that.
    static QString chosen;
    if (chosen.isEmpty()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/Data");
        if (usableFolder(beside)) {
            chosen = QDir::cleanPath(beside);
        } else {
            const QString user = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                 QStringLiteral("/Data");
            QDir().mkpath(user);
            chosen = QDir::cleanPath(user);
        }
    }
    return chosen;
}
