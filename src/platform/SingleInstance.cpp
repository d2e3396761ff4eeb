#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace {

const QByteArray kActivateRequest = QByteArrayLiteral("activate\n");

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

QString SingleInstance::lockFilePath(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("timingplaymusic.lock"));
}

bool SingleInstance::tryStart() {
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(lockFilePath(m_folder));
    // A lock left by a process that no longer runs is taken over at once by QLockFile.
    m_lock->setStaleLockTime(0);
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
    const QString name = serverNameFor(m_folder);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(name)) {
        // We hold the lock, so a socket of that name is left over from a crash.
        QLocalServer::removeServer(name);
        m_server->listen(name);
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(kActivateRequest))
                    emit activationRequested();
            });
        }
    });
}

bool SingleInstance::notifyRunning(int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(serverNameFor(m_folder));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivateRequest);
    const bool written = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    return written;
}
