#include "core/model/uPlanData.h"

#include "core/model/uVirtualTreeHelper.h"

QString TextBetween(const QString& text, const QString& startMarker, const QString& endMarker) {
    const qsizetype start = text.indexOf(startMarker);
    if (start < 0)
        return {};
    const qsizetype from = start + startMarker.size();
    const qsizetype end = text.indexOf(endMarker, from);
    if (end < 0)
        return {};
    return text.mid(from, end - from);
}

QString WeekdayChar(int dayOfWeek) {
    static const QString chars[] = {
        QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
        QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};
    if (dayOfWeek < 1 || dayOfWeek > 7)
        return {};
    return chars[dayOfWeek - 1];
}

QString BuildWeekPlayDate(const std::array<bool, 7>& mondayToSunday) {
    QStringList days;
    for (int i = 0; i < 7; ++i) {
        if (mondayToSunday[i])
            days << WeekdayChar(i + 1);
    }
    if (days.isEmpty())
        return {};
    return QStringLiteral("周") + days.join(QStringLiteral("、"));
}

QString BuildMonthPlayDate(int day) {
    return QStringLiteral("每月 ") + QString::number(day) + QStringLiteral(" 号");
}

QString ReadMonthDay(const QString& playDate) {
    return TextBetween(playDate, QStringLiteral("每月"), QStringLiteral("号")).trimmed();
}

QString LimitRangeCell(const QString& limitBegin, const QString& limitEnd) {
    if (limitBegin == kUnlimited)
        return kUnlimited;
    return limitBegin + QLatin1Char('~') + limitEnd;
}

PlanRow ReadPlanRow(const TVirtualTreeAdapter& list, int row) {
    PlanRow p;
    const PGridData node = list.GetNodeOnRow(row);
    if (!node)
        return p;
    const auto& v = node->value;
    p.id = v[kPlanCellId];
    p.planType = v[kPlanCellType];
    p.status = v[kPlanCellStatus];
    p.planName = v[kPlanCellName];
    p.playDate = v[kPlanCellPlayDate];
    p.beginTime = v[kPlanCellBegin];
    p.endTime = v[kPlanCellEnd];
    p.musicUrl = v[kPlanCellMusic];
    p.limitBeginDate = v[kPlanCellLimitBegin];
    p.limitEndDate = v[kPlanCellLimitEnd];
    return p;
}

void WritePlanRow(TVirtualTreeAdapter& list, int row, const PlanRow& p) {
    list.SetCell(kPlanCellId, row, p.id);
    list.SetCell(kPlanCellType, row, p.planType);
    list.SetCell(kPlanCellStatus, row, p.status);
    list.SetCell(kPlanCellName, row, p.planName);
    list.SetCell(kPlanCellPlayDate, row, p.playDate);
    list.SetCell(kPlanCellBegin, row, p.beginTime);
    list.SetCell(kPlanCellEnd, row, p.endTime);
    list.SetCell(kPlanCellMusic, row, p.musicUrl);
    list.SetCell(kPlanCellLimitBegin, row, p.limitBeginDate);
    list.SetCell(kPlanCellLimitEnd, row, p.limitEndDate);
}

quint64 NewQueueEntryId() {
    static quint64 last = 0;
    return ++last;
}

void SetQueueEntryId(TVirtualTreeAdapter& queue, int row, quint64 entryId) {
    queue.SetCell(kPlanCellEntryId, row, QString::number(entryId));
}

quint64 QueueEntryId(const TVirtualTreeAdapter& queue, int row) {
    return queue.GetCell(kPlanCellEntryId, row).toULongLong();
}

int QueueRowOfEntry(const TVirtualTreeAdapter& queue, quint64 entryId) {
    if (entryId == 0)
        return -1;
    const QString cell = QString::number(entryId);
    for (int row = 0; row < queue.RowCount(); ++row)
        if (queue.GetCell(kPlanCellEntryId, row) == cell)
            return row;
    return -1;
}

namespace {

struct ColumnDef {
    const char* caption;
    int width;
    bool visible;
};

template <size_t N> void setupColumns(TVirtualTreeAdapter& list, const ColumnDef (&defs)[N]) {
    list.BeginUpdate();
    list.ClearColumns();
    for (const ColumnDef& d : defs)
        list.AddColumn(QString::fromUtf8(d.caption), d.width, d.visible);
    list.EndUpdate();
}

} // namespace

void SetupPlanColumns(TVirtualTreeAdapter& list) {
    static const ColumnDef defs[] = {
        {"序号", 70, true},
        {"ID", 80, false},
        {"计划类型", 120, false},
        {"计划状态", 120, true},
        {"计划名称", 150, true},
        {"播放日期", 100, true},
        {"开始时间", 100, true},
        {"结束时间", 100, true},
        {"播放内容", 270, true},
        {"限制播放日期开始", 150, false},
        {"限制播放日期结束 ", 150, false},
        {"限制播放日期", 200, true},
    };
    setupColumns(list, defs);
}

void SetupLogColumns(TVirtualTreeAdapter& list) {
    static const ColumnDef defs[] = {
        {"序号", 70, true},
        {"ID", 80, false},
        {"消息生成时间", 150, true},
        {"计划类型", 120, false},
        {"计划状态", 120, true},
        {"计划名称", 150, true},
        {"播放日期", 100, true},
        {"开始时间", 100, true},
        {"结束时间", 100, true},
        {"播放内容", 100, true},
        {"限制播放日期开始", 150, false},
        {"限制播放日期结束 ", 150, false},
        {"限制播放日期", 200, true},
    };
    setupColumns(list, defs);
}

void SetupHolidayColumns(TVirtualTreeAdapter& list) {
    static const ColumnDef defs[] = {
        {"序号", 70, true},        {"ID", 70, false},       {"状态", 70, true},
        {"节假日名称", 150, true}, {"开始日期", 160, true}, {"结束日期", 160, true},
    };
    setupColumns(list, defs);
}
