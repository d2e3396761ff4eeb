#pragma once

#include "core/model/PlanValues.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The one mapping between the typed values and their texts: the texts stored in the database
// and the same texts as the lists and messages show them. Reading is as lenient as the program
// has always been and writing is byte for byte what it has always written.

// "一次性定时播放", "每天定时播放", "每周定时播放", "每月定时播放".
QString KindText(PlanKind kind);
std::optional<PlanKind> KindFromText(const QString& text);

// "已启用", "等待播放", …; empty for Unknown.
QString StatusText(Status status);
// Unknown for any other text.
Status StatusFromText(const QString& text);

// "无限制": a recurring plan without limit dates.
QString UnlimitedText();

// "yyyy-MM-dd"; empty for an invalid date.
QString DateText(const QDate& date);
// A valid date only for a "yyyy-MM-dd" text.
QDate DateFromText(const QString& text);
// "HH:mm:ss"; empty for an invalid time.
QString TimeText(const QTime& time);
// A valid time only for an "HH:mm:ss" text (two digits each).
QTime TimeFromText(const QString& text);
// "yyyy-MM-dd HH:mm:ss".
QString StampText(const QDateTime& stamp);
QDateTime StampFromText(const QString& text);

// The weekday character of a Qt day of week (1 Monday ... 7 Sunday): 一 ... 日.
QString WeekdayChar(int dayOfWeek);
// "周" + the weekday characters Monday..Sunday joined by "、"; empty for none.
QString WeekdaysText(WeekdaySet days);
// Every weekday whose character appears in the text.
WeekdaySet WeekdaysFromText(const QString& text);
WeekdaySet WeekdaysOf(const std::array<bool, 7>& mondayToSunday);
// "每月 <day> 号".
QString MonthDayText(int day);
// The day of "每月 <day> 号" (blanks around the number allowed); 0 for anything else.
int MonthDayFromText(const QString& text);

// The play-date text of a plan: its date, "每天", the weekdays or the month day.
QString PlayDateText(const Plan& plan);
// Sets the play rule of the plan's kind from a play-date text.
void ReadPlayDate(const QString& text, Plan* plan);
// The limit dates as stored: "无限制" twice, or the two dates.
QString LimitBeginText(const Plan& plan);
QString LimitEndText(const Plan& plan);
void ReadLimits(const QString& begin, const QString& end, Plan* plan);
// The limit-range cell: "无限制", or "begin~end".
QString LimitRangeText(const Plan& plan);

// The stored columns of a plan, in table order.
inline const QStringList kPlanColumns = {
    QStringLiteral("ID"),          QStringLiteral("PlanType"), QStringLiteral("Status"),
    QStringLiteral("PlanName"),    QStringLiteral("PlayDate"), QStringLiteral("BeginTime"),
    QStringLiteral("EndTime"),     QStringLiteral("MusicUrl"), QStringLiteral("LimitBeginDate"),
    QStringLiteral("LimitEndDate")};
inline const QStringList kHolidayColumns = {QStringLiteral("ID"), QStringLiteral("Status"),
                                            QStringLiteral("HolidayName"),
                                            QStringLiteral("BeginDate"), QStringLiteral("EndDate")};

// The stored column of a plan's schedule, read after kPlanColumns.
inline const QString kPlanScheduleColumn = QStringLiteral("Schedule");
inline const QStringList kDayRuleColumns = {
    QStringLiteral("ID"),       QStringLiteral("Status"),    QStringLiteral("RuleName"),
    QStringLiteral("RuleType"), QStringLiteral("BeginDate"), QStringLiteral("EndDate"),
    QStringLiteral("Weekday"),  QStringLiteral("Schedule")};

// "常规": the schedule of every recurring plan unless another one is chosen.
QString RegularScheduleText();
// The shown name of a schedule: "常规" for the regular one (stored empty).
QString ScheduleText(const QString& schedule);
// The stored form of a schedule name: trimmed, and empty for "常规".
QString ScheduleFromText(const QString& text);
// "调休上班", "特殊作息".
QString DayRuleKindText(DayRuleKind kind);
std::optional<DayRuleKind> DayRuleKindFromText(const QString& text);
// "周一" ... "周日" of a Qt day of week; 0 for any other text.
QString WeekdayText(int dayOfWeek);
int WeekdayFromText(const QString& text);
// What the rule does, as the lists show it: "调休上班，按周一上课" or "特殊作息：考试".
QString DayRuleEffectText(const DayRule& rule);

// A plan from the texts of kPlanColumns; false when its kind is unknown (the rest is read all
// the same).
bool PlanFromFields(const QStringList& fields, Plan* plan);
// The texts of kPlanColumns but the ID.
QStringList PlanFields(const Plan& plan);
Holiday HolidayFromFields(const QStringList& fields);
// A rule from the texts of kDayRuleColumns; false when its kind is unknown.
bool DayRuleFromFields(const QStringList& fields, DayRule* rule);
// A stored value on one line (of a status line or a campus row): tabs and line breaks become
// blanks.
QString OneLineText(QString text);

// The texts of kDayRuleColumns but the ID.
QStringList DayRuleFields(const DayRule& rule);
