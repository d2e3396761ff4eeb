#pragma once

#include <QString>
#include <QStringList>

// The zones of a campus a central plan rings in: every zone, or the zones named.
struct PlanZones {
    bool every = false;
    QStringList names; // when not every; in the order chosen

    static PlanZones Every() { return {true, {}}; }
    static PlanZones Only(QStringList names) { return {false, std::move(names)}; }
    // No zone at all: nothing an editor may store.
    bool none() const { return !every && names.isEmpty(); }
    bool has(const QString& zone) const { return every || names.contains(zone); }

    bool operator==(const PlanZones&) const = default;
};

// As the local copy and the central writer keep it: a null text for every zone, else a JSON
// array of the names. A text that does not read as such an array is no zone at all.
QString PlanZonesText(const PlanZones& zones);
PlanZones PlanZonesFromText(const QString& text);
