#pragma once

#include "core/model/CentralSchedule.h"

#include <QHash>
#include <QObject>

#include <memory>

class CentralReply;
class EngineClient;
class QTimer;

// The central schedule of a program attached to an engine that follows one (a window over a
// windowless player, the import command): each change goes to the engine, which hands it to its
// own central writer; the engine's answer fills the write's state. The program never needs the
// server's connection string. Lives on the thread of the engine's live copy.
class EngineCentralSchedule : public QObject, public CentralSchedule {
    Q_OBJECT
public:
    explicit EngineCentralSchedule(EngineClient& engine, QObject* parent = nullptr);
    ~EngineCentralSchedule() override;

    // Whether the engine of `client` follows a central schedule.
    static bool EngineFollowsCentral(const EngineClient& client);

    // Sends the change and returns; an engine that is gone leaves the write unanswered, which
    // its waiter takes as uncertain.
    void write(const ScheduleChange& change, std::shared_ptr<CentralWrite> state) override;

private:
    void answered(quint64 ticket, const CentralReply& reply);
    void forwardAbandoned();

    EngineClient& m_engine;
    QHash<quint64, std::shared_ptr<CentralWrite>> m_pending; // by ticket
    QTimer* m_abandoned = nullptr; // tells the engine of writes nobody waits for any more
};
