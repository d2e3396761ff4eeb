/*
 * Reads a player's local copy for plan zones and zone names. It first checks sqlite_master for the
 * table, so a copy not yet made gives no error. StoredPlanZones leaves the result empty unless a
 * row exists for the plan. KnownZoneNames merges the stored list with this player's own zone and
 * sorts it.
 */
#include "core/model/PlanZoneStore.h"

#include "core/model/CentralSchedule.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

namespace {

// The local copy's tables exist only once a player's catch-up has made them.
DbResult tablePresent(Database& db, const QString& table, bool* present) {
    return db.exists(QStringLiteral("select name from sqlite_master where type='table' and name=?"),
                     {table}, present);
}

} // namespace

DbResult StoredPlanZones(Database& db, qint64 planId, std::optional<PlanZones>* zones) {
    zones->reset();
    bool present = false;
    // A missing table returns a successful result with zones still reset.
    if (DbResult r = tablePresent(db, QStringLiteral("tb_PlanZone"), &present); !r || !present)
        return r;
    QList<QStringList> rows;
    // Zones is null for every zone: told apart from a missing row by the second column.
    if (DbResult r =
            db.queryFields(QStringLiteral("select Zones, Zones is null as Every from"
                                          " tb_PlanZone where PlanID =?"),
                           {planId}, {QStringLiteral("Zones"), QStringLiteral("Every")}, &rows);
        !r)
        return r;
    if (rows.isEmpty())
        return {};
    *zones = rows[0][1] == QLatin1String("1") ? PlanZones::Every() : PlanZonesFromText(rows[0][0]);
    return {};
}

DbResult KnownZoneNames(Database& db, QStringList* names) {
    names->clear();
    bool present = false;
    // A missing tb_Central is not an error; the own zone is still added below.
    if (DbResult r = tablePresent(db, QStringLiteral("tb_Central"), &present); !r)
        return r;
    if (present) {
        QList<QStringList> rows;
        if (DbResult r =
                db.queryFields(QStringLiteral("select Value from tb_Central where Name =?"),
                               {QStringLiteral("ZoneNames")}, {QStringLiteral("Value")}, &rows);
            !r)
            return r;
        if (!rows.isEmpty())
            *names = PlanZonesFromText(rows[0][0]).names;
    }
    const QString own = OwnZone();
    // For example, stored ["B","A"] with own zone "C" gives A, B, C; an own zone already listed is
    // not added twice.
    if (!own.isEmpty() && !names->contains(own))
        names->append(own);
    names->sort();
    return {};
}
