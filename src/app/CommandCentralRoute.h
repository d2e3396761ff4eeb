#pragma once

#include "core/model/CentralSchedule.h"

#include <memory>

class Database;
class EngineClient;

// The central route of a command that edits a player's data folder: the engine running on the
// folder when it follows a central schedule (connected through `engine`, which must outlive
// the route), else a writer of its own by [Central] of the settings; none on a single machine.
std::unique_ptr<CentralSchedule> CommandCentralRoute(EngineClient& engine, Database& db);
