#pragma once

#include "core/model/PlanValues.h"
#include "core/schedule/DayPreview.h"

#include <QJsonObject>

#include <optional>

class Database;
class Reporter;
struct PlanLists;

// What the pages of holidays, day rules, 校历 and 计划预览 read from the engine's lists, on the
// engine's thread only. The changes themselves go through PlanEditing and DayRuleEditing.
namespace WebDays {

// The plan's typed values (PlanToJson), with its zones on a player ("zones", PlanZonesToJson);
// none when its list no longer holds it.
std::optional<QJsonObject> PlanValues(Reporter& reporter, const PlanLists& lists, PlanKind kind,
                                      qint64 id);
// On a player of a campus: whether it is one ("central"), its own zone and the known zone
// names, from its local copy, for the plan form's row "播放区域".
QJsonObject ZoneChoices(Database& db, Reporter& reporter);
// The holiday and rule lists as the window shows them: the visible columns and each row's id,
// cells and typed values; a rule's "安排" cell with its holiday overlap note, as in the window.
QJsonObject HolidayList(const PlanLists& lists);
QJsonObject RuleList(const PlanLists& lists);
// The month of `anyDay` as the window's 校历 shows it: six weeks from the Monday on or before
// its first day, each date with its kind, lines and tooltip text.
QJsonObject Month(const PlanLists& lists, const QDate& anyDay, const QDate& today);

// A day's plans with nothing predicted yet (the music files are read off the engine's thread,
// see PredictDay), and the enabled plans that never play.
struct PreviewParts {
    DayPreview day;
    QList<NeverPlays> never;
};
PreviewParts ListPreview(const PlanLists& lists, const QDate& date, const QDateTime& now);
// The predicted day as the window's 计划预览 shows it.
QJsonObject PreviewJson(const PreviewParts& parts);

} // namespace WebDays
