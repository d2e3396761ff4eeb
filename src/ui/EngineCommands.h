#pragma once

#include "core/model/PlanValues.h"

class Engine;

// The commands a window sends to the engine it shows, whether the engine runs in the window's
// own process or in a service the window is attached to. Plans and queue entries are named by
// their ids.
class EngineCommands {
public:
    virtual ~EngineCommands() = default;
    // The play buttons by tag: 1 play (resume), 2 pause, 3 stop.
    virtual void btnPlayClick(int tag) = 0;
    // "停止所选计划".
    virtual void stopQueueEntry(quint64 entryId) = 0;
    // "试听".
    virtual void auditionPlan(PlanKind kind, qint64 planId) = 0;
    virtual void trckbrLeftChange(int position) = 0;
    virtual void trckbrRightChange(int position) = 0;
    // The settings file was saved: the engine reads it again.
    virtual void reloadSettings() = 0;
};

// The commands of the engine in this process.
class LocalEngineCommands : public EngineCommands {
public:
    explicit LocalEngineCommands(Engine& engine) : m_engine(engine) {}
    void btnPlayClick(int tag) override;
    void stopQueueEntry(quint64 entryId) override;
    void auditionPlan(PlanKind kind, qint64 planId) override;
    void trckbrLeftChange(int position) override;
    void trckbrRightChange(int position) override;
    void reloadSettings() override;

private:
    Engine& m_engine;
};
