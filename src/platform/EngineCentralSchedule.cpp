/*
 * Carries central schedule writes to the engine. write files the caller's shared state under a
 * random ticket and sends the change. answered fills that state from the engine's scheduleWritten
 * reply. A 50 ms timer runs only while writes are pending, and lets forwardAbandoned tell the
 * engine of writes whose state is marked abandoned, then drop them.
 */
#include "platform/EngineCentralSchedule.h"

#include "core/model/ScheduleChangeData.h"
#include "platform/EngineInterface.h"
#include "platform/EngineLink.h"

#include <QRandomGenerator>
#include <QTimer>

namespace {

// Uncertain, and any value the switch does not match, maps to Uncertain.
CentralWrite::Outcome outcomeOf(CentralOutcomeEnum::CentralOutcome outcome) {
    switch (outcome) {
    case CentralOutcomeEnum::Saved:
        return CentralWrite::Outcome::Saved;
    case CentralOutcomeEnum::Unreachable:
        return CentralWrite::Outcome::Unreachable;
    case CentralOutcomeEnum::Refused:
        return CentralWrite::Outcome::Refused;
    case CentralOutcomeEnum::Uncertain:
        break;
    }
    return CentralWrite::Outcome::Uncertain;
}

} // namespace

EngineCentralSchedule::EngineCentralSchedule(EngineClient& engine, QObject* parent)
    : QObject(parent), m_engine(engine) {
    connect(engine.replica(), &EngineReplica::scheduleWritten, this,
            &EngineCentralSchedule::answered);
    m_abandoned = new QTimer(this);
    m_abandoned->setInterval(50);
    connect(m_abandoned, &QTimer::timeout, this, &EngineCentralSchedule::forwardAbandoned);
}

EngineCentralSchedule::~EngineCentralSchedule() = default;

bool EngineCentralSchedule::EngineFollowsCentral(const EngineClient& client) {
    const EngineReplica* replica = client.live();
    return replica && replica->followsCentral();
}

void EngineCentralSchedule::write(const ScheduleChange& change,
                                  std::shared_ptr<CentralWrite> state) {
    EngineReplica* engine = m_engine.live();
    if (!engine)
        return; // never answered: the waiter gives up and says it is uncertain
    // Random, so that the windows attached to one engine never share a ticket.
    const quint64 ticket = QRandomGenerator::global()->generate64();
    m_pending.insert(ticket, std::move(state));
    engine->writeSchedule(ticket, ScheduleChangeData(change));
    m_abandoned->start();
}

void EngineCentralSchedule::answered(quint64 ticket, const CentralReply& reply) {
    // take removes the entry, so a repeated answer to the same ticket finds no state and is
    // ignored.
    const std::shared_ptr<CentralWrite> state = m_pending.take(ticket);
    if (m_pending.isEmpty())
        m_abandoned->stop();
    if (!state)
        return; // another program's write
    {
        // Every result field is filled under the state's mutex, and done is set only after all of
        // them are filled.
        const std::lock_guard lock(state->mutex);
        state->outcome = outcomeOf(reply.outcome());
        state->newId = reply.newId();
        state->changed = reply.changed();
        state->newIds = reply.newIds();
        state->refusal = reply.refusal();
    }
    state->done = true;
}

void EngineCentralSchedule::forwardAbandoned() {
    EngineReplica* engine = m_engine.live();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // Writes whose waiter still wants the answer stay pending.
        if (!(*it)->abandoned) {
            ++it;
            continue;
        }
        // When the engine is gone, the abandoned write is dropped without telling anyone.
        if (engine)
            engine->abandonScheduleWrite(it.key());
        it = m_pending.erase(it);
    }
    if (m_pending.isEmpty())
        m_abandoned->stop();
}
