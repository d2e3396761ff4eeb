/*
 * Converts between the engine's own values and the types of the generated interface, with one
 * function for each direction. Most conversions are plain field copies; where a value has no exact
 * counterpart, a default or a clamp is applied.
 */
#include "platform/EngineInterface.h"

// Month is both its own case and the result for any value outside the switch.
PlanKindEnum::PlanKind KindOf(PlanKind kind) {
    switch (kind) {
    case PlanKind::Once:
        return PlanKindEnum::Once;
    case PlanKind::Day:
        return PlanKindEnum::Day;
    case PlanKind::Week:
        return PlanKindEnum::Week;
    case PlanKind::Month:
        break;
    }
    return PlanKindEnum::Month;
}

PlanKind KindOf(PlanKindEnum::PlanKind kind) {
    switch (kind) {
    case PlanKindEnum::Once:
        return PlanKind::Once;
    case PlanKindEnum::Day:
        return PlanKind::Day;
    case PlanKindEnum::Week:
        return PlanKind::Week;
    case PlanKindEnum::Month:
        break;
    }
    return PlanKind::Month;
}

// The row number travels only on the interface, and QueueEntryOf does not read it back. Every
// status other than Playing is sent as Waiting.
QueueItem QueueItemOf(const QueueEntry& entry, int number) {
    const Plan& p = entry.plan;
    return QueueItem(
        entry.entryId, number, KindOf(p.kind), p.id, p.name, p.playDate, p.weekdays, p.monthDay,
        p.begin, p.end, p.music, p.unlimited, p.limitBegin, p.limitEnd, entry.due,
        p.status == Status::Playing ? EntryStatusEnum::Playing : EntryStatusEnum::Waiting);
}

QueueEntry QueueEntryOf(const QueueItem& item) {
    QueueEntry entry;
    entry.entryId = item.entryId();
    entry.due = item.due();
    Plan& p = entry.plan;
    p.id = item.planId();
    p.kind = KindOf(item.kind());
    // Any status other than Playing comes back as Waiting.
    p.status = item.status() == EntryStatusEnum::Playing ? Status::Playing : Status::Waiting;
    p.name = item.name();
    p.playDate = item.playDate();
    // Only the low seven bits survive, so 0xFF arrives as 0x7F.
    p.weekdays = static_cast<WeekdaySet>(item.weekdays() & 0x7f);
    // The value is clamped into 0..31 before the narrowing cast: 40 becomes 31 and -1 becomes 0.
    p.monthDay = static_cast<std::uint8_t>(qBound(0, item.monthDay(), 31));
    p.begin = item.begin();
    p.end = item.end();
    p.music = item.music();
    p.unlimited = item.unlimited();
    p.limitBegin = item.limitBegin();
    p.limitEnd = item.limitEnd();
    return entry;
}

PlayerHoldEnum::PlayerHold HoldOf(Player::Hold hold) {
    switch (hold) {
    case Player::Hold::Paused:
        return PlayerHoldEnum::Paused;
    case Player::Hold::Stopped:
        return PlayerHoldEnum::Stopped;
    case Player::Hold::None:
        break;
    }
    // None, and any unmatched value, maps to NotHeld; the reverse maps NotHeld and unmatched
    // values to None.
    return PlayerHoldEnum::NotHeld;
}

Player::Hold HoldOf(PlayerHoldEnum::PlayerHold hold) {
    switch (hold) {
    case PlayerHoldEnum::Paused:
        return Player::Hold::Paused;
    case PlayerHoldEnum::Stopped:
        return Player::Hold::Stopped;
    case PlayerHoldEnum::NotHeld:
        break;
    }
    return Player::Hold::None;
}

CampusRow CampusRowOf(const CampusPlayer& p) {
    const PlayerReport& r = p.report;
    // The argument order follows the generated constructor, and CampusPlayerOf reads the same nine
    // fields back.
    return CampusRow(p.zone, p.name, p.lastContact, p.silentFor, r.playing, r.nextStart, r.nextName,
                     r.problems, r.latestProblem);
}

CampusPlayer CampusPlayerOf(const CampusRow& row) {
    CampusPlayer p;
    p.zone = row.zone();
    p.name = row.name();
    p.lastContact = row.lastContact();
    p.silentFor = row.silentFor();
    p.report.playing = row.playing();
    p.report.nextStart = row.nextStart();
    p.report.nextName = row.nextName();
    p.report.problems = row.problems();
    p.report.latestProblem = row.latestProblem();
    return p;
}
