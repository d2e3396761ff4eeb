/*
 * Builds and runs the SQL for the plan and holiday tables, one statement per call, binding every
 * value. Most commands that name a row first pass its ID through TakeRowId and return that refusal
 * without touching the file. Adding and modifying a plan first ask withSchedule whether the
 * statement carries the Schedule column. That decides both the column list and the number of bound
 * values, which must match the placeholders. A failed schema step ends the command before the
 * statement runs.
 */
#include "core/model/PlanStore.h"

#include "core/model/StoredText.h"
#include "core/storage/CalendarSchema.h"
#include "core/storage/Database.h"

namespace {

// Whether a statement storing the plan also stores its schedule, after adding the column a
// schedule other than the regular one needs. A file without the column keeps every plan
// regular, so a regular plan is stored there without it. A regular plan being added needs no
// column (it is stored empty); when the column cannot be looked up, the statement itself
// reports what is wrong with the file.
DbResult withSchedule(Database& db, const Plan& plan, bool adding, bool* store) {
    *store = false;
    // One-time plans never carry Schedule, even when plan.schedule is set.
    if (plan.kind == PlanKind::Once)
        return {};
    if (!plan.schedule.isEmpty()) {
        *store = true;
        // A failure here is returned as is, so the insert or update does not run.
        return EnsureCalendarSchema(db);
    }
    // When modifying a regular plan, Schedule is written only where the column already exists. It
    // is bound as null there, so a plan moved back to the regular schedule loses its old one. The
    // lookup's own result is dropped.
    if (!adding)
        PlanScheduleColumnPresent(db, store);
    return {};
}

} // namespace

DbResult PlanStore::PlanExists(Database& db, PlanKind kind, const QString& planName, bool* exists) {
    // Every stored status counts: a one-time plan that waits, plays or has ended still holds
    // its name in the queue and the log.
    const QString sql =
        SqlLines({QStringLiteral(" select PlanName "), QStringLiteral(" from tb_Plan "),
                  QStringLiteral(" where PlanName =?"), QStringLiteral(" and PlanType =?")});
    // The kind is part of the match, so the same name may exist once for each kind.
    return db.exists(sql, {planName, KindText(kind)}, exists);
}

DbResult PlanStore::PlanIdExists(Database& db, PlanKind kind, qint64 id, bool* exists) {
    return db.exists(SqlLines({QStringLiteral(" select ID from tb_Plan "),
                               QStringLiteral(" where ID =? and PlanType =?")}),
                     {id, KindText(kind)}, exists);
}

DbResult PlanStore::HolidayIdExists(Database& db, qint64 id, bool* exists) {
    return db.exists(
        SqlLines({QStringLiteral(" select ID from tb_Holiday "), QStringLiteral(" where ID =?")}),
        {id}, exists);
}

// Nine columns and nine placeholders, or ten of each with Schedule. PlanFields must therefore
// yield its texts in exactly the column order below, PlanType first.
DbResult PlanStore::AddPlan(Database& db, const Plan& plan) {
    bool schedule = false;
    if (DbResult r = withSchedule(db, plan, true, &schedule); !r)
        return r;
    const QString sql = SqlLines({QStringLiteral(" insert into tb_Plan "),
                                  QStringLiteral("(PlanType,        "),
                                  QStringLiteral(" Status,          "),
                                  QStringLiteral(" PlanName,        "),
                                  QStringLiteral(" PlayDate,        "),
                                  QStringLiteral(" BeginTime,       "),
                                  QStringLiteral(" EndTime,         "),
                                  QStringLiteral(" MusicUrl,        "),
                                  QStringLiteral(" LimitBeginDate,  "),
                                  QStringLiteral(" LimitEndDate     "),
                                  schedule ? QStringLiteral(",Schedule") : QString(),
                                  QStringLiteral(" ) values (       "),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  schedule ? QStringLiteral("?,?)") : QStringLiteral("?)")});
    // A copy, so the row is stored enabled whatever status the caller's plan holds.
    Plan enabled = plan;
    enabled.status = Status::Enabled;
    SqlParams params;
    for (const QString& field : PlanFields(enabled))
        params << field;
    // Bound last, matching ",Schedule" after LimitEndDate in the column list.
    if (schedule)
        params << plan.schedule;
    return db.execute(sql, params);
}

DbResult PlanStore::ModifyPlan(Database& db, const Plan& plan) {
    const qint64 id = plan.id;
    // Checked before withSchedule, so a refused ID leaves the file's schema untouched.
    if (DbResult refused = TakeRowId(id); !refused)
        return refused;
    bool schedule = false;
    if (DbResult r = withSchedule(db, plan, false, &schedule); !r)
        return r;
    const QString sql =
        SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral("  PlanName =?"),
                  QStringLiteral(" ,PlayDate =?"), QStringLiteral(" ,BeginTime =?"),
                  QStringLiteral(" ,EndTime =?"), QStringLiteral(" ,MusicUrl =?"),
                  QStringLiteral(" ,LimitBeginDate =?"), QStringLiteral(" ,LimitEndDate=?"),
                  schedule ? QStringLiteral(" ,Schedule=?") : QString(),
                  QStringLiteral(" where ID=? and PlanType =?")});
    // Seven values for the seven set columns, in their order. Kind and status are not set, so they
    // stay as stored.
    SqlParams params{plan.name,  PlayDateText(plan),   TimeText(plan.begin), TimeText(plan.end),
                     plan.music, LimitBeginText(plan), LimitEndText(plan)};
    // An empty schedule is bound as SQL null rather than as empty text.
    if (schedule)
        params << (plan.schedule.isEmpty() ? QVariant() : QVariant(plan.schedule));
    // Bound last, for the where clause. An ID that belongs to a plan of another kind changes no
    // row.
    params << id << KindText(plan.kind);
    return db.execute(sql, params);
}

DbResult PlanStore::DeletePlan(Database& db, PlanKind kind, qint64 id) {
    if (DbResult refused = TakeRowId(id); !refused)
        return refused;
    // Kind is bound before ID, following the order of the where clause.
    return db.execute(
        SqlLines({QStringLiteral(" delete from tb_Plan "), QStringLiteral(" where PlanType =?"),
                  QStringLiteral(" and ID =?")}),
        {KindText(kind), id});
}

DbResult PlanStore::SetPlanStatus(Database& db, qint64 id, Status status) {
    if (DbResult refused = TakeRowId(id); !refused)
        return refused;
    // Only the ID is matched here, not the kind, so the status changes whatever the plan's kind.
    return db.execute(SqlLines({QStringLiteral(" update tb_Plan set "),
                                QStringLiteral(" Status =?"), QStringLiteral(" where  ID =?")}),
                      {StatusText(status), id});
}

DbResult PlanStore::SetAllPlansStatus(Database& db, PlanKind kind, Status status) {
    // Every plan of the kind, whatever its current status.
    return db.execute(
        SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral(" Status =?"),
                  QStringLiteral(" where  PlanType =?")}),
        {StatusText(status), KindText(kind)});
}

DbResult PlanStore::DeleteAllPlans(Database& db, PlanKind kind) {
    return db.execute(
        SqlLines({QStringLiteral(" delete from tb_Plan "), QStringLiteral(" where PlanType =?")}),
        {KindText(kind)});
}

DbResult PlanStore::HolidayExists(Database& db, const QString& holidayName, bool* exists) {
    const QString sql =
        SqlLines({QStringLiteral(" select HolidayName "), QStringLiteral(" from tb_Holiday"),
                  QStringLiteral(" where HolidayName =?")});
    // No kind or status filter: any stored period with the name counts.
    return db.exists(sql, {holidayName}, exists);
}

// holiday.id is not used, so no ID check is made; the new row is always enabled.
DbResult PlanStore::AddHoliday(Database& db, const Holiday& holiday) {
    const QString sql = SqlLines({QStringLiteral(" insert into tb_Holiday"),
                                  QStringLiteral("(HolidayName, Status, BeginDate, EndDate )"),
                                  QStringLiteral(" values(?,"), QStringLiteral("?,?,?)")});
    return db.execute(sql, {holiday.name, StatusText(Status::Enabled), DateText(holiday.begin),
                            DateText(holiday.end)});
}

DbResult PlanStore::ModifyHoliday(Database& db, const Holiday& holiday) {
    const qint64 id = holiday.id;
    if (DbResult refused = TakeRowId(id); !refused)
        return refused;
    // Status is not in the set list, so an enabled or disabled period keeps it.
    const QString sql =
        SqlLines({QStringLiteral(" update tb_Holiday set "), QStringLiteral(" HolidayName =?"),
                  QStringLiteral(",BeginDate   =?"), QStringLiteral(",EndDate=?"),
                  QStringLiteral(" where ID =?")});
    return db.execute(sql, {holiday.name, DateText(holiday.begin), DateText(holiday.end), id});
}

DbResult PlanStore::DeleteHoliday(Database& db, qint64 id) {
    if (DbResult refused = TakeRowId(id); !refused)
        return refused;
    return db.execute(
        SqlLines({QStringLiteral(" delete from tb_Holiday "), QStringLiteral(" where ID =?")}),
        {id});
}

DbResult PlanStore::SetHolidayStatus(Database& db, qint64 id, Status status) {
    if (DbResult refused = TakeRowId(id); !refused)
        return refused;
    return db.execute(SqlLines({QStringLiteral(" update tb_Holiday set "),
                                QStringLiteral(" Status=?"), QStringLiteral(" where ID =?")}),
                      {StatusText(status), id});
}

DbResult PlanStore::SetAllHolidaysStatus(Database& db, Status status) {
    // No where clause: every stored period gets the status.
    return db.execute(
        SqlLines({QStringLiteral(" update tb_Holiday set "), QStringLiteral(" Status=?")}),
        {StatusText(status)});
}

DbResult PlanStore::DeleteAllHolidays(Database& db) {
    // Removes every period row at once; nothing is refused.
    return db.execute(SqlLines({QStringLiteral(" delete from tb_Holiday ")}));
}
