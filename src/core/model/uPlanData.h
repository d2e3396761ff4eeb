#pragma once

#include <QString>
#include <QStringList>

#include <array>

class TVirtualTreeAdapter;

// Plan kinds.
inline const QString kPlanTypeOnce = QStringLiteral("一次性定时播放");
inline const QString kPlanTypeDay = QStringLiteral("每天定时播放");
inline const QString kPlanTypeWeek = QStringLiteral("每周定时播放");
inline const QString kPlanTypeMonth = QStringLiteral("每月定时播放");

// Statuses of plans, queue rows, log rows and holiday periods.
inline const QString kStatusEnabled = QStringLiteral("已启用");
inline const QString kStatusDisabled = QStringLiteral("已禁用");
inline const QString kStatusWaiting = QStringLiteral("等待播放");
inline const QString kStatusPlaying = QStringLiteral("正在播放");
inline const QString kStatusDone = QStringLiteral("成功完成");
inline const QString kStatusUserStopped = QStringLiteral("用户终止播放");
// A plan whose music could not be opened or played.
inline const QString kStatusFailed = QStringLiteral("播放失败");
// A plan that was due but never started: the program was not running or not able to evaluate
// its second, or its end time had passed before it reached the head of the queue.
inline const QString kStatusMissed = QStringLiteral("错过播放");

inline const QString kUnlimited = QStringLiteral("无限制");
inline const QString kPlayDateEveryDay = QStringLiteral("每天");

// Plan row cells (the four plan lists and the playing queue).
enum PlanCell {
    kPlanCellNo = 0,
    kPlanCellId,
    kPlanCellType,
    kPlanCellStatus,
    kPlanCellName,
    kPlanCellPlayDate,
    kPlanCellBegin,
    kPlanCellEnd,
    kPlanCellMusic,
    kPlanCellLimitBegin,
    kPlanCellLimitEnd,
    kPlanCellLimitRange,
    // Queue rows only, not shown: the date ("yyyy-MM-dd") on which the plan came due.
    kPlanCellDueDate,
    // Queue rows only, not shown: the entry's own id (QueueEntryId).
    kPlanCellEntryId,
};

// Holiday row cells.
enum HolidayCell {
    kHolidayCellNo = 0,
    kHolidayCellId,
    kHolidayCellStatus,
    kHolidayCellName,
    kHolidayCellBegin,
    kHolidayCellEnd,
};

// The ten stored cells of one plan row, read into a local by each routine that needs them.
struct PlanRow {
    QString id, planType, status, planName, playDate, beginTime, endTime, musicUrl, limitBeginDate,
        limitEndDate;
    bool operator==(const PlanRow&) const = default;
};

// The characters after the first occurrence of startMarker up to the first occurrence of
// endMarker after it, neither included. Empty when a marker is missing.
QString TextBetween(const QString& text, const QString& startMarker, const QString& endMarker);

// The weekday character of a Qt day of week (1 Monday ... 7 Sunday): 一 ... 日.
QString WeekdayChar(int dayOfWeek);

// "周" + the chosen weekday characters Monday..Sunday joined by "、"; empty when none is chosen.
QString BuildWeekPlayDate(const std::array<bool, 7>& mondayToSunday);

// "每月 <day> 号".
QString BuildMonthPlayDate(int day);

// The day number of a monthly play date: the text between "每月" and "号", trimmed.
QString ReadMonthDay(const QString& playDate);

// "无限制" when the begin date is "无限制", else "begin~end".
QString LimitRangeCell(const QString& limitBegin, const QString& limitEnd);

// Copies cells 1 to 10 of a row; a row that does not exist gives ten empty fields.
PlanRow ReadPlanRow(const TVirtualTreeAdapter& list, int row);

// Writes cells 1 to 10 of a row from a plan.
void WritePlanRow(TVirtualTreeAdapter& list, int row, const PlanRow& plan);

// Every row appended to the playing queue gets an id of its own, never given twice while the
// program runs, by which commands name the entry (its row moves as the queue moves on).
quint64 NewQueueEntryId();
void SetQueueEntryId(TVirtualTreeAdapter& queue, int row, quint64 entryId);
// The entry id of a queue row; 0 for none.
quint64 QueueEntryId(const TVirtualTreeAdapter& queue, int row);
// The row of a queue entry; -1 when it is no longer queued.
int QueueRowOfEntry(const TVirtualTreeAdapter& queue, quint64 entryId);

// The column layouts of the plan row (plan lists and the playing queue), the log row and the
// holiday row.
void SetupPlanColumns(TVirtualTreeAdapter& list);
void SetupLogColumns(TVirtualTreeAdapter& list);
void SetupHolidayColumns(TVirtualTreeAdapter& list);
