#include "core/DataFolder.h"

#include "core/FileSafety.h"
#include "core/IniHelper.h"
#include "core/Prompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

QString g_override;

bool usableFolder(const QString& path) {
    return MakePrivateFolder(path) && QFileInfo(path).isWritable();
}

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

bool isInside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

void SetDataFolderOverride(const QString& folder) {
    g_override = folder;
}

// An installed program must not write beside itself: run as root, creating /usr/bin/Data would
// succeed, and every user would then share (or be locked out of) one database. Writability of
// the folder cannot tell this apart, so the rule is by place: the system's program folders
// (a build tree such as /usr/local/src/.../build is not one of them), plus the bin folder of the
// install prefix the build was configured with (TPM_INSTALL_BINDIR, set by the install rules),
// which covers installs to /opt/... or ~/.local.
bool IsSystemProgramFolder(const QString& programFolder) {
    const QString path = QDir::cleanPath(QDir(programFolder).absolutePath());
    for (const char* root : {"", "/usr", "/usr/local"})
        for (const char* sub : {"/bin", "/sbin", "/games", "/lib", "/libexec"})
            if (isInside(path, QLatin1String(root) + QLatin1String(sub)))
                return true;
#ifdef TPM_INSTALL_BINDIR
    const QString bindir = QDir::cleanPath(QStringLiteral(TPM_INSTALL_BINDIR));
    if (!bindir.isEmpty() && bindir != QLatin1String("/") && isInside(path, bindir))
        return true;
#endif
    return false;
}

QString ChooseDataFolder(const QString& programFolder, const QString& userDataFolder) {
    const QString beside = programFolder + QStringLiteral("/Data");
    if (!IsSystemProgramFolder(programFolder) && usableFolder(beside))
        return QDir::cleanPath(beside);
    MakePrivateFolder(userDataFolder);
    return QDir::cleanPath(userDataFolder);
}

bool MakeDataFolder(const QString& folder) {
    return MakePrivateFolder(folder);
}

QStringList ProtectKeyFiles(const QString& databasePath, const QString& settingsPath) {
    QStringList changed;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString path = databasePath + QLatin1String(suffix);
        if (tighten(path))
            changed << path;
    }
    const bool holdsKey =
        !IniReadString(QStringLiteral("Database"), QStringLiteral("DbKey"), QString(), settingsPath)
             .isEmpty();
    if (holdsKey && tighten(settingsPath))
        changed << settingsPath;
    return changed;
}

void ReportDataNotice(const QString& text) {
    ShowError(text);
}

QString DataFolder() {
    if (!g_override.isEmpty())
        return g_override;
    static QString chosen;
    if (chosen.isEmpty()) {
        chosen =
            ChooseDataFolder(QCoreApplication::applicationDirPath(),
                             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                 QStringLiteral("/Data"));
    }
    return chosen;
}
