#pragma once

#include "core/model/AuditTrail.h"
#include "core/storage/Settings.h"

#include <QJsonObject>

#include <optional>

// The settings the settings window offers (autorun and the six power slots, in the window's
// order) as the web page gets them and the audit trail records them: nothing else of the
// settings file, so no secret ever leaves it this way.
QJsonObject WindowSettingsJson(const Settings& settings);
// The settings of such an object; none when it does not read (six slots, three of each
// action in that order, each with a time "HH:mm:ss").
std::optional<Settings> WindowSettingsFromJson(const QJsonObject& object);

QJsonObject AuditEntryJson(const AuditEntry& entry);
