#pragma once

#include "core/model/CentralSchedule.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Where a player's edits go: its central server, and the local copy they come back into.
struct CentralWriterConfig {
    QString connInfo; // never logged
    QString zone;
    QString localPath; // the Data.dll the player's catch-up writes
    QByteArray localKey;
    // Called from a writing thread with one line; must be safe to call from any thread.
    std::function<void(const QString&)> log;
};

// Makes the editing services' changes on the central server: each on a thread and connection
// of its own, in one transaction with bound values. A plan is added for the zones the change
// names (this player's zone when it names none); a plan is changed only when this zone has it,
// and a change of its zones may take it away from this zone. Rows are never deleted, only marked
// so (as the server's own delete does), and every changed row takes a new revision, so the
// players' catch-up brings the change to every local copy, this one included. After the commit
// the write waits a little for this player's local copy to hold the new revision, so that the
// editor's list shows the change when it returns. A change of the users is checked by the rules
// of WriteUserChange on the server's rows.
class CentralWriter : public CentralSchedule {
public:
    explicit CentralWriter(CentralWriterConfig config);
    ~CentralWriter() override; // waits a short while for writes still running
    CentralWriter(const CentralWriter&) = delete;
    CentralWriter& operator=(const CentralWriter&) = delete;

    void write(const ScheduleChange& change, std::shared_ptr<CentralWrite> state) override;
    QString zone() const override { return m_config.zone; }

private:
    CentralWriterConfig m_config;
    std::shared_ptr<std::atomic_int> m_running = std::make_shared<std::atomic_int>(0);
};
