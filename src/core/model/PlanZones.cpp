/*
 * Converts plan zones to and from compact JSON arrays of names, using a null string for every
 * zone.
 */
#include "core/model/PlanZones.h"

#include <QJsonArray>
#include <QJsonDocument>

QString PlanZonesText(const PlanZones& zones) {
    if (zones.every)
        return {};
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(zones.names)).toJson(QJsonDocument::Compact));
}

PlanZones PlanZonesFromText(const QString& text) {
    // Only a null string means every zone. Empty or invalid JSON text gives a set with no names.
    if (text.isNull())
        return PlanZones::Every();
    PlanZones zones;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Entries that are not strings, and empty names, are dropped.
    for (const QJsonValue name : doc.array())
        if (name.isString() && !name.toString().isEmpty())
            zones.names << name.toString();
    return zones;
}
