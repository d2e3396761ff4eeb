/*
 * Forwards each window command one to one to the engine in this process. A settings reload becomes
 * GetSetting, which reads the settings file again.
 */
#include "ui/EngineCommands.h"

#include "core/Engine.h"

void LocalEngineCommands::btnPlayClick(int tag) {
    m_engine.btnPlayClick(tag);
}

void LocalEngineCommands::stopQueueEntry(quint64 entryId) {
    m_engine.StopQueueEntry(entryId);
}

void LocalEngineCommands::auditionPlan(PlanKind kind, qint64 planId) {
    m_engine.AuditionPlan(kind, planId);
}

void LocalEngineCommands::trckbrLeftChange(int position) {
    m_engine.trckbrLeftChange(position);
}

void LocalEngineCommands::trckbrRightChange(int position) {
    m_engine.trckbrRightChange(position);
}

void LocalEngineCommands::reloadSettings() {
    m_engine.GetSetting();
}
