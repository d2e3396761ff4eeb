#include "platform/EngineInterface.h"

#include "core/model/uPlanData.h"
#include "core/model/uVirtualTreeHelper.h"

namespace {

const QString kTimeFormat = QStringLiteral("HH:mm:ss");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

std::optional<PlanKindEnum::PlanKind> PlanKindOf(const QString& planType) {
    if (planType == kPlanTypeOnce)
        return PlanKindEnum::Once;
    if (planType == kPlanTypeDay)
        return PlanKindEnum::Day;
    if (planType == kPlanTypeWeek)
        return PlanKindEnum::Week;
    if (planType == kPlanTypeMonth)
        return PlanKindEnum::Month;
    return std::nullopt;
}

QString PlanTypeOf(PlanKindEnum::PlanKind kind) {
    switch (kind) {
    case PlanKindEnum::Once:
        return kPlanTypeOnce;
    case PlanKindEnum::Day:
        return kPlanTypeDay;
    case PlanKindEnum::Week:
        return kPlanTypeWeek;
    case PlanKindEnum::Month:
        return kPlanTypeMonth;
    }
    return {};
}

QueueEntry QueueEntryOfRow(const TVirtualTreeAdapter& queue, int row) {
    const PlanRow plan = ReadPlanRow(queue, row);
    // A queue row's kind is always one of the four lists'; its plan was queued from one.
    return QueueEntry(
        QueueEntryId(queue, row), queue.GetCell(kPlanCellNo, row).toInt(),
        PlanKindOf(plan.planType).value_or(PlanKindEnum::Once), plan.id.toLongLong(), plan.planName,
        plan.playDate, QTime::fromString(plan.beginTime, kTimeFormat),
        QTime::fromString(plan.endTime, kTimeFormat), plan.musicUrl, plan.limitBeginDate,
        plan.limitEndDate, QDate::fromString(queue.GetCell(kPlanCellDueDate, row), kDateFormat),
        plan.status == kStatusPlaying ? EntryStatusEnum::Playing : EntryStatusEnum::Waiting);
}

void WriteQueueEntryRow(TVirtualTreeAdapter& queue, int row, const QueueEntry& entry) {
    PlanRow plan;
    plan.id = QString::number(entry.planId());
    plan.planType = PlanTypeOf(entry.kind());
    plan.status = entry.status() == EntryStatusEnum::Playing ? kStatusPlaying : kStatusWaiting;
    plan.planName = entry.name();
    plan.playDate = entry.playDate();
    plan.beginTime = entry.begin().toString(kTimeFormat);
    plan.endTime = entry.end().toString(kTimeFormat);
    plan.musicUrl = entry.music();
    plan.limitBeginDate = entry.limitBegin();
    plan.limitEndDate = entry.limitEnd();
    queue.SetCell(kPlanCellNo, row, QString::number(entry.number()));
    WritePlanRow(queue, row, plan);
    // An entry restored at start-up has neither the limit range nor the due date in its row.
    if (entry.due().isValid())
        queue.SetCell(kPlanCellLimitRange, row,
                      LimitRangeCell(plan.limitBeginDate, plan.limitEndDate));
    queue.SetCell(kPlanCellDueDate, row, entry.due().toString(kDateFormat));
    SetQueueEntryId(queue, row, entry.entryId());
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
