/*
 * Turns plan, queue, holiday, day-rule and log rows into the texts of their columns, and builds
 * the column headers those texts line up with. The cell functions serve TypedTable as its
 * CellFunction and receive the row's kept number for the 序号 column. Each Setup function lists its
 * captions in the order of the matching enum, so a caption's position must stay the index its cell
 * function switches on.
 */
#include "core/model/uPlanData.h"

#include "core/model/StoredText.h"
#include "core/model/uVirtualTreeHelper.h"

QString PlanCellText(const Plan& p, int number, int col) {
    switch (col) {
    // Column 0 shows the number the row was given when added, not its current position, so after a
    // sort it still shows the load order.
    case kPlanCellNo:
        return QString::number(number);
    case kPlanCellId:
        return QString::number(p.id);
    case kPlanCellType:
        return KindText(p.kind);
    case kPlanCellStatus:
        return StatusText(p.status);
    case kPlanCellName:
        return p.name;
    case kPlanCellPlayDate:
        return PlayDateText(p);
    case kPlanCellBegin:
        return TimeText(p.begin);
    case kPlanCellEnd:
        return TimeText(p.end);
    case kPlanCellMusic:
        return p.music;
    case kPlanCellLimitBegin:
        return LimitBeginText(p);
    case kPlanCellLimitEnd:
        return LimitEndText(p);
    case kPlanCellLimitRange:
        return LimitRangeText(p);
    case kPlanCellSchedule:
        // One-time plans show an empty schedule cell.
        return p.kind == PlanKind::Once ? QString() : ScheduleText(p.schedule);
    // Columns outside the enum show as empty.
    default:
        return {};
    }
}

QString QueueCellText(const QueueEntry& entry, int number, int col) {
    // A queue entry shows only its plan, through the plan's columns.
    return PlanCellText(entry.plan, number, col);
}

QString HolidayCellText(const Holiday& h, int number, int col) {
    switch (col) {
    case kHolidayCellNo:
        return QString::number(number);
    case kHolidayCellId:
        return QString::number(h.id);
    case kHolidayCellStatus:
        return StatusText(h.status);
    case kHolidayCellName:
        return h.name;
    case kHolidayCellBegin:
        return DateText(h.begin);
    case kHolidayCellEnd:
        return DateText(h.end);
    default:
        return {};
    }
}

QString DayRuleCellText(const DayRule& r, int number, int col) {
    switch (col) {
    case kRuleCellNo:
        return QString::number(number);
    case kRuleCellId:
        return QString::number(r.id);
    case kRuleCellStatus:
        return StatusText(r.status);
    case kRuleCellName:
        return r.name;
    case kRuleCellKind:
        return DayRuleKindText(r.kind);
    case kRuleCellBegin:
        return DateText(r.begin);
    case kRuleCellEnd:
        return DateText(r.end);
    case kRuleCellEffect:
        return DayRuleEffectText(r);
    default:
        return {};
    }
}

QString LogCellText(const LogEntry& entry, int number, int col) {
    switch (col) {
    case kLogCellNo:
        return QString::number(number);
    case kLogCellId:
        return QString::number(entry.id);
    case kLogCellCreated:
        return StampText(entry.created);
    // E.g. kLogCellType 3 maps to kPlanCellType 2, and kLogCellLimitRange 12 maps to
    // kPlanCellLimitRange 11. The log layout ends there, so the schedule column is never reached.
    default:
        // The plan's columns follow the stamp, one place further on.
        return col > kLogCellCreated ? PlanCellText(entry.plan, number, col - 1) : QString();
    }
}

namespace {

// One caption and whether the column starts visible.
struct ColumnDef {
    const char* caption;
    bool visible;
};

// Taking the array by reference lets N count the captions. ClearColumns first makes a repeated
// setup replace the columns rather than add to them. The bracket's close also sorts and announces
// the rows.
template <size_t N> void setupColumns(TVirtualTreeAdapter& list, const ColumnDef (&defs)[N]) {
    list.BeginUpdate();
    list.ClearColumns();
    for (const ColumnDef& d : defs)
        list.AddColumn(QString::fromUtf8(d.caption), d.visible);
    list.EndUpdate();
}

} // namespace

void SetupPlanColumns(TVirtualTreeAdapter& list) {
    // Order follows PlanCell, index 0 being kPlanCellNo and 12 kPlanCellSchedule. Columns marked
    // false, such as ID, are still filled by PlanCellText.
    static const ColumnDef defs[] = {
        {"序号", true},
        {"ID", false},
        {"计划类型", false},
        {"计划状态", true},
        {"计划名称", true},
        {"播放日期", true},
        {"开始时间", true},
        {"结束时间", true},
        {"播放内容", true},
        {"限制播放日期开始", false},
        {"限制播放日期结束 ", false},
        {"限制播放日期", true},
        {"作息方案", true},
    };
    setupColumns(list, defs);
}

void SetupLogColumns(TVirtualTreeAdapter& list) {
    // The plan layout with 消息生成时间 inserted at index 2 and no 作息方案. This matches LogCell and the
    // col - 1 shift in LogCellText.
    static const ColumnDef defs[] = {
        {"序号", true},
        {"ID", false},
        {"消息生成时间", true},
        {"计划类型", false},
        {"计划状态", true},
        {"计划名称", true},
        {"播放日期", true},
        {"开始时间", true},
        {"结束时间", true},
        {"播放内容", true},
        {"限制播放日期开始", false},
        {"限制播放日期结束 ", false},
        {"限制播放日期", true},
    };
    setupColumns(list, defs);
}

void SetupHolidayColumns(TVirtualTreeAdapter& list) {
    // Order follows HolidayCell: six columns, ID hidden.
    static const ColumnDef defs[] = {
        {"序号", true},       {"ID", false},      {"状态", true},
        {"节假日名称", true}, {"开始日期", true}, {"结束日期", true},
    };
    setupColumns(list, defs);
}

void SetupDayRuleColumns(TVirtualTreeAdapter& list) {
    // Order follows DayRuleCell: eight columns, ID hidden.
    static const ColumnDef defs[] = {
        {"序号", true},     {"ID", false},      {"状态", true},     {"规则名称", true},
        {"规则类型", true}, {"开始日期", true}, {"结束日期", true}, {"安排", true},
    };
    setupColumns(list, defs);
}
