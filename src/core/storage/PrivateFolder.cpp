#include "core/storage/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <sys/stat.h>

bool MakePrivateFolder(const QString& folder) {
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    if (QFileInfo(path).isDir())
        return true;
    // Every level that is made here is made 0700, whatever the umask; the levels that exist
    // already keep their modes.
    QStringList missing;
    for (QString level = path; !QFileInfo::exists(level); level = QFileInfo(level).absolutePath()) {
        missing.prepend(level);
        if (level == QLatin1String("/"))
            return false;
    }
    for (const QString& level : std::as_const(missing)) {
        const QByteArray native = QFile::encodeName(level);
        if (::mkdir(native.constData(), 0700) != 0) {
            if (errno == EEXIST && QFileInfo(level).isDir())
                continue; // made meanwhile by somebody else: left as it is
            return false;
        }
        // mkdir's mode passes through the umask; the folder must not end up with less either.
        ::chmod(native.constData(), 0700);
    }
    return QFileInfo(path).isDir();
}
