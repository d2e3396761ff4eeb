#pragma once

#include "core/model/CampusReport.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

class CentralSync;
class Database;

// Reads every player of the campus from the server of the connection string; blocks.
std::function<bool(QList<CampusPlayer>*, QString*)> CampusReaderFor(const QString& connInfo);

class CentralWriter;
class EngineStatus;

// An engine that follows a central schedule: the thread that keeps its local copy current and
// reports its contact, the writer through which its editing services change the central
// schedule, and the report of what it does, taken from its status every second on the engine's
// thread and read by the sync thread.
class CentralPlayer : public QObject {
    Q_OBJECT
public:
    // Null when the arguments and settings set up no player (*error tells when they set one up
    // wrongly). The local database must be open already.
    static std::unique_ptr<CentralPlayer> For(Database& db, const QStringList& arguments,
                                              EngineStatus& status, QString* error);
    ~CentralPlayer() override; // the editing services write locally again; the thread stops

    // Starts the sync thread and hooks the writer into the editing services.
    void start();
    // The server's connection string, for reading the campus (never shown).
    QString connInfo() const { return m_connInfo; }
    // Reads every player of the campus from the server; blocks, for a thread of its own.
    std::function<bool(QList<CampusPlayer>*, QString*)> campusReader() const {
        return CampusReaderFor(m_connInfo);
    }

private:
    CentralPlayer(EngineStatus& status, QString connInfo);
    void takeReport();
    PlayerReport report() const;

    EngineStatus& m_status;
    QString m_connInfo;
    std::unique_ptr<CentralSync> m_sync;
    std::unique_ptr<CentralWriter> m_writer;
    mutable std::mutex m_mutex;
    PlayerReport m_report;
};
