#include "core/model/PlanStore.h"

#include "core/model/uPlanData.h"

DbResult PlanStore::PlanExists(const QString& planType, const QString& planName, bool* exists) {
    // Every stored status counts: a one-time plan that waits, plays or has ended still holds
    // its name in the queue and the log.
    const QString sql =
        SqlLines({QStringLiteral(" select PlanName "), QStringLiteral(" from tb_Plan "),
                  QStringLiteral(" where PlanName =?"), QStringLiteral(" and PlanType =?")});
    return RecordExists(sql, {planName, planType}, exists);
}

DbResult PlanStore::AddPlan(const QString& planType, const PlanValues& plan) {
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
                                  QStringLiteral(" ) values (       "),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?,"),
                                  QStringLiteral("?)")});
    return InsertSQL(sql, {planType, kStatusEnabled, plan.planName, plan.playDate, plan.beginTime,
                           plan.endTime, plan.musicUrl, plan.limitBeginDate, plan.limitEndDate});
}

DbResult PlanStore::ModifyPlan(const QString& id, const PlanValues& plan) {
    qint64 key = 0;
    if (DbResult refused = TakeRowId(id, &key); !refused)
        return refused;
    const QString sql =
        SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral("  PlanName =?"),
                  QStringLiteral(" ,PlayDate =?"), QStringLiteral(" ,BeginTime =?"),
                  QStringLiteral(" ,EndTime =?"), QStringLiteral(" ,MusicUrl =?"),
                  QStringLiteral(" ,LimitBeginDate =?"), QStringLiteral(" ,LimitEndDate=?"),
                  QStringLiteral(" where ID=?")});
    return UpdateSQL(sql, {plan.planName, plan.playDate, plan.beginTime, plan.endTime,
                           plan.musicUrl, plan.limitBeginDate, plan.limitEndDate, key});
}

DbResult PlanStore::DeletePlan(const QString& planType, const QString& id) {
    qint64 key = 0;
    if (DbResult refused = TakeRowId(id, &key); !refused)
        return refused;
    return DeleteSQL(SqlLines({QStringLiteral(" delete from tb_Plan "),
                               QStringLiteral(" where PlanType =?"), QStringLiteral(" and ID =?")}),
                     {planType, key});
}

DbResult PlanStore::SetPlanStatus(const QString& id, const QString& status) {
    qint64 key = 0;
    if (DbResult refused = TakeRowId(id, &key); !refused)
        return refused;
    return UpdateSQL(SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral(" Status =?"),
                               QStringLiteral(" where  ID =?")}),
                     {status, key});
}

DbResult PlanStore::SetAllPlansStatus(const QString& planType, const QString& status) {
    return UpdateSQL(SqlLines({QStringLiteral(" update tb_Plan set "), QStringLiteral(" Status =?"),
                               QStringLiteral(" where  PlanType =?")}),
                     {status, planType});
}

DbResult PlanStore::DeleteAllPlans(const QString& planType) {
    return DeleteSQL(
        SqlLines({QStringLiteral(" delete from tb_Plan "), QStringLiteral(" where PlanType =?")}),
        {planType});
}

DbResult PlanStore::HolidayExists(const QString& holidayName, bool* exists) {
    const QString sql =
        SqlLines({QStringLiteral(" select HolidayName "), QStringLiteral(" from tb_Holiday"),
                  QStringLiteral(" where HolidayName =?")});
    return RecordExists(sql, {holidayName}, exists);
}

DbResult PlanStore::AddHoliday(const HolidayValues& holiday) {
    const QString sql = SqlLines({QStringLiteral(" insert into tb_Holiday"),
                                  QStringLiteral("(HolidayName, Status, BeginDate, EndDate )"),
                                  QStringLiteral(" values(?,"), QStringLiteral("?,?,?)")});
    return InsertSQL(sql,
                     {holiday.holidayName, kStatusEnabled, holiday.beginDate, holiday.endDate});
}

DbResult PlanStore::ModifyHoliday(const QString& id, const HolidayValues& holiday) {
    qint64 key = 0;
    if (DbResult refused = TakeRowId(id, &key); !refused)
        return refused;
    const QString sql =
        SqlLines({QStringLiteral(" update tb_Holiday set "), QStringLiteral(" HolidayName =?"),
                  QStringLiteral(",BeginDate   =?"), QStringLiteral(",EndDate=?"),
                  QStringLiteral(" where ID =?")});
    return UpdateSQL(sql, {holiday.holidayName, holiday.beginDate, holiday.endDate, key});
}

DbResult PlanStore::DeleteHoliday(const QString& id) {
    qint64 key = 0;
    if (DbResult refused = TakeRowId(id, &key); !refused)
        return refused;
    return DeleteSQL(
        SqlLines({QStringLiteral(" delete from tb_Holiday "), QStringLiteral(" where ID =?")}),
        {key});
}

DbResult PlanStore::SetHolidayStatus(const QString& id, const QString& status) {
    qint64 key = 0;
    if (DbResult refused = TakeRowId(id, &key); !refused)
        return refused;
    return UpdateSQL(SqlLines({QStringLiteral(" update tb_Holiday set "),
                               QStringLiteral(" Status=?"), QStringLiteral(" where ID =?")}),
                     {status, key});
}

DbResult PlanStore::SetAllHolidaysStatus(const QString& status) {
    return UpdateSQL(
        SqlLines({QStringLiteral(" update tb_Holiday set "), QStringLiteral(" Status=?")}),
        {status});
}

DbResult PlanStore::DeleteAllHolidays() {
    return DeleteSQL(SqlLines({QStringLiteral(" delete from tb_Holiday ")}));
}
