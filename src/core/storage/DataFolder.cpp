#include "core/storage/DataFolder.h"

#include "core/messages/MessageCenter.h"
#include "core/messages/Prompter.h"
#include "core/storage/PrivateFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <mutex>

namespace {

// Read by every statement, on any thread.
std::mutex g_overrideMutex;
QString g_override;

bool usableFolder(const QString& path) {
    return MakePrivateFolder(path) && QFileInfo(path).isWritable();
}

bool isInside(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

void SetDataFolderOverride(const QString& folder) {
    const std::lock_guard lock(g_overrideMutex);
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

void ReportDataNotice(const QString& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        ShowError(text);
        return;
    }
    // A box may open on the program's own thread only, and nobody waits at a screen for a
    // statement of another thread (a web request): the notice goes to the message center there.
    QMetaObject::invokeMethod(
        app, [text] { ReportProblem(text); }, Qt::QueuedConnection);
}

QString DataFolder() {
    {
        const std::lock_guard lock(g_overrideMutex);
        if (!g_override.isEmpty())
            return g_override;
    }
    // Chosen once, by whichever thread asks first.
    static const QString chosen =
        ChooseDataFolder(QCoreApplication::applicationDirPath(),
                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                             QStringLiteral("/Data"));
    return chosen;
}
