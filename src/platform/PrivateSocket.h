#pragma once

#include <QObject>
#include <QString>

class QLocalSocket;
class QSocketNotifier;

// Local sockets that only this user can stand behind. The sockets lie in the user's runtime
// folder; when XDG_RUNTIME_DIR is unset that folder is a predictable name in the shared
// temporary folder, which another user may have made first. So the folder, each socket and each
// peer are checked before use, without following links, and anything of another user is refused
// with a message naming it.

// The folder for the program's sockets: XDG_RUNTIME_DIR, else "<temporary folder>/runtime-<user>"
// (made 0700 when missing). Empty with *error (when given) naming the folder when it is a link,
// not a folder, another user's, or open to others.
QString PrivateRuntimeFolder(QString* error = nullptr);

// Why the socket file at `path` may not be trusted: a link, not a socket, or another user's.
// Empty when it is this user's socket, or when nothing is there (*exists then false).
QString SocketRefusal(const QString& path, bool* exists = nullptr);

// Connects `socket` to this user's socket at `path` and checks the process behind it runs as
// this user. False with *error (when given) set when the socket is refused, nobody answers
// within `timeoutMs`, or the peer is another user.
bool ConnectToPrivateSocket(QLocalSocket& socket, const QString& path, int timeoutMs,
                            QString* error);

// A listening socket that keeps listening. Connections from other users are closed at once.
// When the process runs out of file handles, a handle held in reserve is given up to accept the
// waiting connection and close it (a plain listener would fail its accept again and again, and
// Qt's own closes itself and removes its file), so the socket answers again once handles are
// free.
class PrivateListener : public QObject {
    Q_OBJECT
public:
    explicit PrivateListener(QObject* parent = nullptr);
    ~PrivateListener() override;

    // Listens on `path` (in a folder from PrivateRuntimeFolder); a socket of this user left there
    // by a crash is replaced. False with *error (when given) when it cannot.
    bool listen(const QString& path, QString* error);
    void close();
    bool isListening() const { return m_fd >= 0; }
    QString path() const { return m_path; }

signals:
    // A connection of this user's; the socket is a child of the listener until taken over.
    void newConnection(QLocalSocket* socket);

private:
    void acceptPending();
    void reserveHandle();

    QString m_path;
    int m_fd = -1;
    int m_reserve = -1;
    QSocketNotifier* m_notifier = nullptr;
};
