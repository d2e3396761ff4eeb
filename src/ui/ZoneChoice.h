#pragma once

#include "core/model/PlanZones.h"

#include <QGroupBox>
#include <QList>

#include <optional>

class Database;
class QCheckBox;
class Reporter;
class QHBoxLayout;

// The plan editors' row "播放区域" on a player of a campus: "全部区域", or a tick for each
// known zone. While "全部区域" is ticked the zone ticks are greyed and keep their state.
class ZoneChoice : public QGroupBox {
    Q_OBJECT
public:
    explicit ZoneChoice(QWidget* parent);

    // One tick for each of `known`, and for each chosen zone that is not among them; `chosen`
    // ticked.
    void setZones(const QStringList& known, const PlanZones& chosen);
    PlanZones chosen() const;
    // Fills the row from the player's local copy: the known zones, and the stored zones of
    // `plan` (the plan being modified), else this player's zone. A failed read is shown through
    // the reporter.
    void fillFromLocalCopy(Database& db, Reporter& reporter, std::optional<qint64> plan);

    QCheckBox* allZones() const { return m_all; }
    // The tick of a zone by its name; none when it has none.
    QCheckBox* zoneBox(const QString& zone) const;

private:
    void allToggled();

    QCheckBox* m_all;
    QHBoxLayout* m_row;
    QList<QCheckBox*> m_zones;
};
