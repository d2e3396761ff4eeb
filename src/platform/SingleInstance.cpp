/*
 * Guards a data folder with a QLockFile and, once the lock is held, a private local socket named
 * from a hash of the folder's resolved path and the user's name. A later start calls
 * notifyRunning, which connects, sends the activate line and waits for one answer line. The
 * listener emits activationRequested and answers shown or no window, depending on whether anything
 * is connected to that signal. The lock lasts as long as the object, through m_lock.
 */
#include "platform/SingleInstance.h"

#include "core/storage/PrivateFolder.h"
#include "platform/PrivateSocket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QMetaMethod>

namespace {

// Every message is one line ended by a newline, so the reader knows when an answer is whole.
const QByteArray kActivateRequest = QByteArrayLiteral("activate\n");
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");
const QByteArray kNoWindowAnswer = QByteArrayLiteral("no window\n");

// canonicalFilePath is empty for a folder that does not exist yet; the cleaned absolute path is
// used then instead.
QString canonicalFolder(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_folder(dataFolder) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameFor(const QString& dataFolder) {
    // Socket names are short and may not hold slashes; the user id keeps two users apart.
    const QByteArray hash =
        QCryptographicHash::hash(canonicalFolder(dataFolder).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    return QStringLiteral("timingplaymusic-%1-%2")
        .arg(QString::fromLocal8Bit(qgetenv("USER")), QString::fromLatin1(hash));
}

QString SingleInstance::socketPathFor(const QString& dataFolder, QString* error) {
    const QString folder = PrivateRuntimeFolder(error);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(serverNameFor(dataFolder));
}

QString SingleInstance::lockFilePath(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("timingplaymusic.lock"));
}

bool SingleInstance::tryStart() {
    MakePrivateFolder(m_folder);
    m_lock = std::make_unique<QLockFile>(lockFilePath(m_folder));
    // A lock left by a process that no longer runs is taken over at once by QLockFile.
    m_lock->setStaleLockTime(0);
    // tryLock(0) does not wait: LockFailedError means a running process holds it, and any other
    // error means the file could not be made.
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return false;
        // The folder cannot hold the lock (read-only, gone): run without the guard.
    } else {
        // Like every file in the data folder, the lock is its owner's alone.
        QFile::setPermissions(lockFilePath(m_folder),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    listen();
    return true;
}

void SingleInstance::listen() {
    // Without a private socket the lock alone keeps a second engine away.
    const QString path = socketPathFor(m_folder);
    if (path.isEmpty())
        return;
    m_server = new PrivateListener(this);
    if (!m_server->listen(path, nullptr))
        return;
    connect(m_server, &PrivateListener::newConnection, this, [this](QLocalSocket* socket) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Data without the activate line is ignored, and the socket stays open until the peer
            // leaves.
            if (!socket->readAll().contains(kActivateRequest))
                return;
            const bool shown =
                isSignalConnected(QMetaMethod::fromSignal(&SingleInstance::activationRequested));
            emit activationRequested();
            socket->write(shown ? kShownAnswer : kNoWindowAnswer);
        });
    });
}

bool SingleInstance::notifyRunning(int timeoutMs) const {
    const QString path = socketPathFor(m_folder);
    if (path.isEmpty())
        return false;
    QElapsedTimer clock;
    clock.start();
    QLocalSocket socket;
    if (!ConnectToPrivateSocket(socket, path, timeoutMs, nullptr))
        return false;
    socket.write(kActivateRequest);
    socket.waitForBytesWritten(timeoutMs);
    QByteArray answer;
    // Reads until a newline arrives or the whole timeoutMs, counted from before the connect, is
    // used up; each wait gets the time left, at least 1 ms.
    while (!answer.contains('\n') && clock.elapsed() < timeoutMs &&
           socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - clock.elapsed()))))
        answer += socket.readAll();
    socket.disconnectFromServer();
    return answer.startsWith(kShownAnswer);
}
