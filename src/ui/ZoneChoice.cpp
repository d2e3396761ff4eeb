/*
 * Lets the user pick zones. An "all zones" box is followed by one check box per zone in a row that
 * scrolls sideways. setZones rebuilds the boxes from the known names plus any chosen ones, and
 * fillFromLocalCopy first reads both from the database. chosen reads the ticks back as every zone
 * or as a list of names. While "all zones" is ticked, the single boxes are disabled but keep their
 * ticks.
 */
#include "ui/ZoneChoice.h"

#include "core/model/CentralSchedule.h"
#include "core/model/PlanZoneStore.h"
#include "core/model/ShowFailure.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QScrollArea>

ZoneChoice::ZoneChoice(QWidget* parent) : QGroupBox(QStringLiteral("播放区域"), parent) {
    setObjectName(QStringLiteral("gbZones"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 4, 16, 6);
    m_all = new QCheckBox(QStringLiteral("全部区域"), this);
    m_all->setObjectName(QStringLiteral("chkAllZones"));
    outer->addWidget(m_all);
    // A campus with many zones scrolls sideways rather than growing the dialog.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scZones"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    m_row = new QHBoxLayout(inner);
    m_row->setContentsMargins(8, 0, 0, 0);
    // The stretch stays last so the zone boxes pack to the left; setZones inserts each box before
    // it.
    m_row->addStretch();
    scroll->setWidget(inner);
    // The boxes sit on the group's own background, as the other rows' inputs do.
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    connect(m_all, &QCheckBox::toggled, this, &ZoneChoice::allToggled);
}

void ZoneChoice::setZones(const QStringList& known, const PlanZones& chosen) {
    // Deleting the boxes also takes them out of the layout.
    qDeleteAll(m_zones);
    m_zones.clear();
    QStringList names = known;
    // A chosen name that is not among the known ones is appended, so a zone the plan still names
    // stays shown and ticked.
    for (const QString& name : chosen.names)
        if (!names.contains(name))
            names << name;
    for (const QString& name : std::as_const(names)) {
        auto* box = new QCheckBox(name, m_row->parentWidget());
        box->setObjectName(QStringLiteral("chkZone"));
        box->setChecked(chosen.names.contains(name));
        m_row->insertWidget(m_row->count() - 1, box); // before the stretch
        m_zones << box;
    }
    m_all->setChecked(chosen.every);
    // Called directly because setChecked emits toggled only when the state changes, and new boxes
    // need their enabled state either way.
    allToggled();
}

void ZoneChoice::fillFromLocalCopy(Database& db, Reporter& reporter, std::optional<qint64> plan) {
    QStringList known;
    std::optional<PlanZones> stored;
    DbResult read = KnownZoneNames(db, &known);
    if (read && plan)
        read = StoredPlanZones(db, *plan, &stored);
    ShowDbFailure(reporter, read);
    // A plan whose zones the copy does not know yet is taken as this zone's, as it is listed.
    setZones(known, stored.value_or(PlanZones::Only({OwnZone()})));
}

PlanZones ZoneChoice::chosen() const {
    if (m_all->isChecked())
        return PlanZones::Every();
    PlanZones zones;
    for (const QCheckBox* box : m_zones)
        if (box->isChecked())
            zones.names << box->text();
    return zones;
}

QCheckBox* ZoneChoice::zoneBox(const QString& zone) const {
    for (QCheckBox* box : m_zones)
        if (box->text() == zone)
            return box;
    // No box carries that name.
    return nullptr;
}

void ZoneChoice::allToggled() {
    for (QCheckBox* box : std::as_const(m_zones))
        box->setEnabled(!m_all->isChecked());
}
