#pragma once

#include "core/model/PlanZones.h"
#include "core/storage/DbResult.h"

#include <QStringList>

#include <optional>

class Database;

// From a player's local copy, without the network: the zones of plan `planId` (none when the
// copy does not know them), and the campus's known zone names, this player's zone among them.
DbResult StoredPlanZones(Database& db, qint64 planId, std::optional<PlanZones>* zones);
DbResult KnownZoneNames(Database& db, QStringList* names);
