#pragma once

#include "core/model/PlanValues.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The plan lists' names in the page's addresses and calls: once, day, week, month.
std::optional<PlanKind> PlanKindFromName(const QString& name);

// A plan as the page's editor sends it: kind, name, playDate (yyyy-MM-dd), weekdays (1 Monday
// ... 7 Sunday), monthDay, begin and end (HH:mm[:ss]), music, unlimited, limitBegin, limitEnd,
// schedule. A field that does not read is left invalid or empty, for the editor's checks
// (PlanEditing::Check) to name; none only when the kind is unknown.
std::optional<Plan> PlanFromJson(const QJsonObject& json);
