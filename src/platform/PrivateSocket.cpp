#include "platform/PrivateSocket.h"

#include "core/storage/FileSafety.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString userName() {
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return QFile::decodeName(pw->pw_name);
    return QString::number(::geteuid());
}

QString systemReason() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// The user id of the process at the other end of a connected local socket, or -1.
long peerUid(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return -1;
    return long(cred.uid);
}

} // namespace

QString PrivateRuntimeFolder(QString* error) {
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || QDir::isRelativePath(folder)) {
        // The name Qt uses too, so older and newer versions meet in one place.
        folder = QDir::tempPath() + QStringLiteral("/runtime-") + userName();
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0)
            ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    folder = QDir::cleanPath(folder);
    struct stat st {};
    QString why;
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        why = systemReason();
    else if (S_ISLNK(st.st_mode))
        why = QStringLiteral("它是符号链接");
    else if (!S_ISDIR(st.st_mode))
        why = QStringLiteral("它不是文件夹");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("它属于另一个用户（用户号 %1）").arg(st.st_uid);
    else if (st.st_mode & 077)
        why = QStringLiteral("其他用户可以访问它（权限 %1）")
                  .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    if (why.isEmpty())
        return folder;
    setError(error,
             QStringLiteral("运行时文件夹“%1”不可信，不使用它: %2").arg(DisplayPath(folder), why));
    return {};
}

QString SocketRefusal(const QString& path, bool* exists) {
    struct stat st {};
    const bool found = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    if (exists)
        *exists = found;
    if (!found)
        return {};
    QString why;
    if (S_ISLNK(st.st_mode))
        why = QStringLiteral("它是符号链接");
    else if (!S_ISSOCK(st.st_mode))
        why = QStringLiteral("它不是套接字");
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("它属于另一个用户（用户号 %1）").arg(st.st_uid);
    if (why.isEmpty())
        return {};
    return QStringLiteral("套接字“%1”不可信，不使用它: %2").arg(DisplayPath(path), why);
}

bool ConnectToPrivateSocket(QLocalSocket& socket, const QString& path, int timeoutMs,
                            QString* error) {
    bool exists = false;
    const QString refusal = SocketRefusal(path, &exists);
    if (!refusal.isEmpty() || !exists) {
        setError(error,
                 exists ? refusal : QStringLiteral("套接字“%1”不存在").arg(DisplayPath(path)));
        return false;
    }
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) {
        setError(error, QStringLiteral("套接字“%1”没有应答").arg(DisplayPath(path)));
        socket.abort();
        return false;
    }
    // The file was checked before; the process behind it is checked on the connection itself,
    // which no later swap of the file can change.
    const long uid = peerUid(int(socket.socketDescriptor()));
    if (uid != long(::geteuid())) {
        setError(error, QStringLiteral("套接字“%1”后面的程序属于另一个用户（用户号 %2），不使用它")
                            .arg(DisplayPath(path))
                            .arg(uid));
        socket.abort();
        return false;
    }
    return true;
}

PrivateListener::PrivateListener(QObject* parent) : QObject(parent) {}

PrivateListener::~PrivateListener() {
    close();
}

bool PrivateListener::listen(const QString& path, QString* error) {
    close();
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(native.size()) >= sizeof address.sun_path) {
        setError(error, QStringLiteral("套接字路径太长: %1").arg(DisplayPath(path)));
        return false;
    }
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    bool exists = false;
    const QString refusal = SocketRefusal(path, &exists);
    if (!refusal.isEmpty()) {
        setError(error, refusal);
        return false;
    }
    // The caller holds the data folder's lock: a socket of ours there is left from a crash.
    if (exists)
        ::unlink(native.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        setError(error, QStringLiteral("无法创建套接字: %1").arg(systemReason()));
        return false;
    }
    const mode_t oldMask = ::umask(077); // the socket file is made 0600
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, SOMAXCONN) != 0) {
        setError(error,
                 QStringLiteral("无法在“%1”上监听: %2").arg(DisplayPath(path), systemReason()));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    reserveHandle();
    m_notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PrivateListener::acceptPending);
    return true;
}

void PrivateListener::close() {
    if (m_fd < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    // Only our own socket is removed; another file put there meanwhile stays.
    if (SocketRefusal(m_path).isEmpty())
        ::unlink(QFile::encodeName(m_path).constData());
    if (m_reserve >= 0)
        ::close(m_reserve);
    m_reserve = -1;
}

void PrivateListener::reserveHandle() {
    if (m_reserve < 0)
        m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

void PrivateListener::acceptPending() {
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EMFILE || errno == ENFILE) && m_reserve >= 0) {
                // Out of handles: take the waiting connection with the reserved one and close
                // it, so that it does not wake us again and again; the client sees the end.
                ::close(m_reserve);
                m_reserve = -1;
                const int dropped = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (dropped >= 0)
                    ::close(dropped);
                reserveHandle();
                if (dropped >= 0)
                    continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // No handle even in reserve: a short rest instead of waking at once again.
                m_notifier->setEnabled(false);
                QTimer::singleShot(100, m_notifier, [n = m_notifier] { n->setEnabled(true); });
            }
            return;
        }
        reserveHandle(); // given up while handles ran out; taken back when one is free
        if (peerUid(fd) != long(::geteuid())) {
            ::close(fd);
            continue;
        }
        auto* socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        emit newConnection(socket);
    }
}
