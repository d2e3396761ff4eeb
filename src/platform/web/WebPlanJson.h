#pragma once

#include "core/model/EditOutcome.h"
#include "core/model/PlanValues.h"
#include "core/model/PlanZones.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The plan lists' names in the page's addresses and calls: once, day, week, month.
std::optional<PlanKind> PlanKindFromName(const QString& name);
QString PlanKindName(PlanKind kind);

// A row id as the page sends it: text (ids are text in the page, see the lists) or a number;
// 0 for anything else, which no stored row has.
qint64 RowIdFromJson(const QJsonValue& value);

// A plan as the page's editor sends it: kind, name, playDate (yyyy-MM-dd), weekdays (1 Monday
// ... 7 Sunday), monthDay, begin and end (HH:mm[:ss]), music, unlimited, limitBegin, limitEnd,
// schedule, and id (for a modification). A field that does not read is left invalid or empty, for
// the editor's checks (PlanEditing::Check) to name; none only when the kind is unknown.
std::optional<Plan> PlanFromJson(const QJsonObject& json);

// The plan's typed values in the same fields, for the page's editor to fill its inputs from;
// the schedule as stored (empty for the regular one), the status as its text.
QJsonObject PlanToJson(const Plan& plan);

// A plan's zones as the page sends them in its field "zones": {"every": true} or {"every": false,
// "names": [...]}; none when the page sent no such field (it follows no central schedule).
std::optional<PlanZones> PlanZonesFromJson(const QJsonObject& plan);
QJsonObject PlanZonesToJson(const PlanZones& zones);

// The input an editor's refusal names, as the page's inputs are named: "name", "playDate", ...;
// empty for none.
QString EditFieldName(EditField field);
