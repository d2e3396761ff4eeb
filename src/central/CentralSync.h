#pragma once

#include "core/model/CampusReport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>

class LocalCopy;
class PgConnection;

// What a player needs to follow the central schedule.
struct CentralPlayerConfig {
    QString connInfo; // never logged: it may name more than the server
    QString zone;
    QString player;
    QString localPath;   // the Data.dll the engine reads
    QByteArray localKey; // its key
    // Called on the sync thread with one line; must be safe to call from any thread.
    std::function<void(const QString&)> log;
    // What the player reports with its contact; called on the sync thread, so it must be safe
    // to call from any thread. None: nothing but the contact itself.
    std::function<PlayerReport()> report;
    // The longest wait between two attempts to reach the server.
    int maxBackoffMs = 5000;
};

// Keeps the local Data.dll a copy of the central schedule for one zone, on a thread of its own:
// nothing on the engine's timed path ever waits for it or for the network. It connects,
// listens for changes, fetches the rows newer than the revision the local copy holds (on
// start, after every reconnection and on every notification) and writes them in one local
// transaction, which the engine picks up through PRAGMA data_version. It records its contact on
// the server every few seconds, with what the player reports (what plays, the next plan, its
// open problems), so that the campus can be seen from any machine. When the server goes away,
// or a server on another machine cannot be verified by its certificate (then nothing is synced
// and the log says so), it tries again with a growing pause; the engine goes on ringing from the
// local copy meanwhile. It also uploads the local run log (tb_Log) and audit trail (tb_Audit)
// after every catch-up and whenever their highest id has grown, keyed by player and local row
// id, so that a repeated upload adds nothing; the server keeps the highest id it holds of each.
// The campus's users come with the catch-up into the local tb_User (see CentralChanges), so
// that the player logs its users in from its local copy. A server made by an earlier version
// is given the tables of users and audit on connecting.
class CentralSync {
public:
    explicit CentralSync(CentralPlayerConfig config);
    ~CentralSync(); // stops and joins the thread
    CentralSync(const CentralSync&) = delete;
    CentralSync& operator=(const CentralSync&) = delete;

    void start();
    void stop();

    struct Trail; // a local table uploaded row by row (CentralSync.cpp)

private:
    void run();
    bool pull(PgConnection& db, LocalCopy& local, QString* error);
    bool contact(PgConnection& db, QString* error);
    bool prepareServer(PgConnection& db, QString* error);
    bool upload(PgConnection& db, LocalCopy& local, const Trail& trail, qint64* uploaded,
                QString* error);
    bool uploadBatch(PgConnection& db, const Trail& trail, const QList<QStringList>& rows,
                     QString* error);
    void uploadDue(PgConnection& db, LocalCopy& local, const Trail& trail, qint64* uploaded,
                   bool due, QString* lastFailure);
    // Reads the campus's zone names and keeps them in the local copy when they changed.
    bool refreshZoneNames(PgConnection& db, LocalCopy& local, QString* error);
    void pause(int ms) const;

    CentralPlayerConfig m_config;
    std::atomic_bool m_stop{false};
    qint64 m_applied = 0;
    qint64 m_uploaded = -1;      // the server's highest run-log id from us; -1 until read
    qint64 m_auditUploaded = -1; // the same for the audit trail
    bool m_userTables = false;   // whether the server has tpm_user and tpm_audit
    std::thread m_thread;
};
