/*
 * Picks where a command's edits to central data go. It tries first a running engine that follows a
 * central schedule, then a writer set up from the settings, and otherwise returns no route.
 */
#include "app/CommandCentralRoute.h"

#include "app/CentralCommand.h"
#include "app/Commands.h"
#include "central/CentralSync.h"
#include "central/CentralWriter.h"
#include "core/storage/DataFolder.h"
#include "platform/EngineCentralSchedule.h"
#include "platform/EngineLink.h"

std::unique_ptr<CentralSchedule> CommandCentralRoute(EngineClient& engine, Database& db) {
    QString error;
    // Without an engine's socket this returns at once.
    if (engine.connectTo(DataFolder(), 3000, &error) &&
        EngineCentralSchedule::EngineFollowsCentral(engine))
        return std::make_unique<EngineCentralSchedule>(engine);
    CentralPlayerConfig central;
    // An empty argument list means only [Central] of the settings is consulted. Any error it
    // reports is logged below.
    if (CentralPlayerConfigFor(db, {}, &central, &error))
        return std::make_unique<CentralWriter>(CentralWriterConfig{
            central.connInfo, central.zone, central.localPath, central.localKey, LogLine});
    if (!error.isEmpty())
        LogLine(error);
    return nullptr;
}
