#pragma once

// The engine's typed interface (generated from EngineInterface.rep) and the one mapping between
// its values and the engine's stored texts.

#include "core/playback/Player.h"
#include "rep_EngineInterface_merged.h"

#include <QString>

#include <optional>

class TVirtualTreeAdapter;

// The plan kind of a stored plan type text; none for another text.
std::optional<PlanKindEnum::PlanKind> PlanKindOf(const QString& planType);
// The stored plan type text of a kind (kPlanTypeOnce ...).
QString PlanTypeOf(PlanKindEnum::PlanKind kind);

// A row of the playing queue as an entry, and an entry written into a queue row's cells as the
// engine's queue has them.
QueueEntry QueueEntryOfRow(const TVirtualTreeAdapter& queue, int row);
void WriteQueueEntryRow(TVirtualTreeAdapter& queue, int row, const QueueEntry& entry);

// The player's hold as the interface carries it, and back.
PlayerHoldEnum::PlayerHold HoldOf(Player::Hold hold);
Player::Hold HoldOf(PlayerHoldEnum::PlayerHold hold);
