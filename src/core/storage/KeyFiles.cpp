#include "core/storage/KeyFiles.h"

#include "core/storage/FileSafety.h"
#include "core/storage/Settings.h"

#include <QFile>

#include <sys/stat.h>

namespace {

// Makes one file private when others can read it; true when its mode was changed. A link is
// followed only when it may be written through (a file of this user in the home or data
// folder); any other link is left alone, and the database refuses it.
bool tighten(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return false;
    if (S_ISLNK(st.st_mode) &&
        (!LinkRefusal(path).isEmpty() || ::stat(native.constData(), &st) != 0))
        return false;
    if (!S_ISREG(st.st_mode) || !(st.st_mode & 044))
        return false;
    return ::chmod(native.constData(), st.st_mode & 07700) == 0;
}

} // namespace

QStringList ProtectKeyFiles(const QString& databasePath, const QString& settingsPath) {
    QStringList changed;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString path = databasePath + QLatin1String(suffix);
        if (tighten(path))
            changed << path;
    }
    const bool holdsKey = !ReadSettings(settingsPath).databaseKey.isEmpty();
    if (holdsKey && tighten(settingsPath))
        changed << settingsPath;
    return changed;
}
