#pragma once

// The engine's typed interface (generated from EngineInterface.rep) and the one mapping between
// its values and the engine's own.

#include "core/model/CampusReport.h"
#include "core/model/PlanValues.h"
#include "core/playback/Player.h"
#include "rep_EngineInterface_merged.h"

// The plan kind as the interface carries it, and back.
PlanKindEnum::PlanKind KindOf(PlanKind kind);
PlanKind KindOf(PlanKindEnum::PlanKind kind);

// A queue entry with its row number as the interface carries it, and back.
QueueItem QueueItemOf(const QueueEntry& entry, int number);
QueueEntry QueueEntryOf(const QueueItem& item);

// The player's hold as the interface carries it, and back.
PlayerHoldEnum::PlayerHold HoldOf(Player::Hold hold);
Player::Hold HoldOf(PlayerHoldEnum::PlayerHold hold);

// A player of the campus as the interface carries it, and back.
CampusRow CampusRowOf(const CampusPlayer& player);
CampusPlayer CampusPlayerOf(const CampusRow& row);
