#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

// Keeps one running program per data folder, so that two schedulers never play the same plans.
// The first start holds a lock file in the data folder and listens on a local socket whose name
// is derived from the folder's path; a later start finds the lock taken, asks the running
// program to come to the front through the socket and ends without waiting for an answer.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock. True when this process is the only one for the data folder (or when the
    // folder cannot hold a lock file at all, so that a read-only folder does not block start-up);
    // false when another process holds it.
    bool tryStart();

    // Asks the running program to bring its window to the front. Returns once the request is
    // written or after timeoutMs; never waits for an answer.
    bool notifyRunning(int timeoutMs = 1000) const;

    // The local socket name for a data folder: stable for the same folder, different for others.
    static QString serverNameFor(const QString& dataFolder);
    // The lock file inside the data folder.
    static QString lockFilePath(const QString& dataFolder);

signals:
    // Another start asked this program to show its window.
    void activationRequested();

private:
    void listen();

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
