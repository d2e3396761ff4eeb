#pragma once

#include <QObject>
#include <QString>

#include <memory>

class PrivateListener;
class QLockFile;

// Keeps one running program per data folder, so that two schedulers never play the same plans.
// The first start holds a lock file in the data folder and listens on a local socket whose name
// is derived from the folder's path, in the user's private runtime folder; a later start finds
// the lock taken and asks the running program through the socket to bring its window to the
// front. The running program answers whether it has a window to show.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock. True when this process is the only one for the data folder (or when the
    // folder cannot hold a lock file at all, so that a read-only folder does not block start-up);
    // false when another process holds it.
    bool tryStart();

    // Asks the running program to bring its window to the front. True only when it answered,
    // within timeoutMs, that it did; false when it has no window, did not answer, or its socket
    // is not this user's.
    bool notifyRunning(int timeoutMs = 1000) const;

    // The socket of the guard on a data folder; empty with *error (when given) when the runtime
    // folder is not this user's private folder.
    static QString socketPathFor(const QString& dataFolder, QString* error = nullptr);

    // The local socket name for a data folder: stable for the same folder, different for others.
    static QString serverNameFor(const QString& dataFolder);
    // The lock file inside the data folder.
    static QString lockFilePath(const QString& dataFolder);

signals:
    // Another start asked this program to show its window. The program is told to have shown
    // it when something is connected to this signal.
    void activationRequested();

private:
    void listen();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    PrivateListener* m_server = nullptr;
};
