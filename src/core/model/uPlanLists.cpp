#include "core/model/uPlanLists.h"

#include "core/messages/Prompter.h"
#include "core/model/uPlanData.h"
#include "core/storage/SqliteHelper.h"

#include <QStringList>

PlanLists::PlanLists() {
    SetupPlanColumns(once);
    SetupPlanColumns(day);
    SetupPlanColumns(week);
    SetupPlanColumns(month);
    SetupPlanColumns(playing);
    SetupHolidayColumns(holiday);
    SetupLogColumns(log);
    // The head of the queue must stay its oldest row, so the queue is never re-sorted.
    playing.SetIsSort(false);
}

TVirtualTreeAdapter* PlanLists::ForType(const QString& planType) {
    if (planType == kPlanTypeOnce)
        return &once;
    if (planType == kPlanTypeDay)
        return &day;
    if (planType == kPlanTypeWeek)
        return &week;
    if (planType == kPlanTypeMonth)
        return &month;
    return nullptr;
}

namespace {

const QStringList kPlanFields = {
    QStringLiteral("ID"),          QStringLiteral("PlanType"), QStringLiteral("Status"),
    QStringLiteral("PlanName"),    QStringLiteral("PlayDate"), QStringLiteral("BeginTime"),
    QStringLiteral("EndTime"),     QStringLiteral("MusicUrl"), QStringLiteral("LimitBeginDate"),
    QStringLiteral("LimitEndDate")};

const QStringList kHolidayFields = {QStringLiteral("ID"), QStringLiteral("Status"),
                                    QStringLiteral("HolidayName"), QStringLiteral("BeginDate"),
                                    QStringLiteral("EndDate")};

bool report(const QString& text, QString* error) {
    if (error)
        *error = text;
    else
        ShowError(text);
    return false;
}

// Runs the query and reads the named fields of every row, before any list is touched.
bool readRows(const QString& sql, const SqlParams& params, const QStringList& fields,
              QList<QStringList>* rows, QString* error) {
    const DbResult result = QueryFields(sql, params, fields, rows);
    return result ? true : report(result.error(), error);
}

// Fills a plan-layout list: cell 0 the number, cells 1-10 the fields, optionally cell 11.
void fillPlanRows(TVirtualTreeAdapter& list, const QList<QStringList>& rows, bool limitCell,
                  bool restoreWaiting) {
    list.BeginUpdate();
    list.Clear();
    list.AddRow(static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        PGridData node = list.GetNodeOnRow(i);
        auto& v = node->value;
        v[kPlanCellNo] = QString::number(i + 1);
        for (int f = 0; f < 10; ++f)
            v[kPlanCellId + f] = rows[i][f];
        if (restoreWaiting) {
            if (v[kPlanCellStatus] == kStatusPlaying)
                v[kPlanCellStatus] = kStatusWaiting; // nothing plays at start-up: play it again
            v[kPlanCellEntryId] = QString::number(NewQueueEntryId());
        }
        if (limitCell)
            v[kPlanCellLimitRange] = LimitRangeCell(v[kPlanCellLimitBegin], v[kPlanCellLimitEnd]);
    }
    list.EndUpdate();
}

} // namespace

bool GetPlanList(TVirtualTreeAdapter& list, const QString& planType, QString* error) {
    const QString sql = SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Plan "),
                                  QStringLiteral(" where PlanType =?"),
                                  QStringLiteral(" order by BeginTime asc ")});
    QList<QStringList> rows;
    if (!readRows(sql, {planType}, kPlanFields, &rows, error))
        return false;
    fillPlanRows(list, rows, true, false);
    return true;
}

bool GetHolidayList(TVirtualTreeAdapter& list, QString* error) {
    const QString sql = SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Holiday "),
                                  QStringLiteral(" order by BeginDate asc ")});
    QList<QStringList> rows;
    if (!readRows(sql, {}, kHolidayFields, &rows, error))
        return false;
    list.BeginUpdate();
    list.Clear();
    list.AddRow(static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        auto& v = list.GetNodeOnRow(i)->value;
        v[kHolidayCellNo] = QString::number(i + 1);
        for (int f = 0; f < 5; ++f)
            v[kHolidayCellId + f] = rows[i][f];
    }
    list.EndUpdate();
    return true;
}

bool GetOncePlayingList(TVirtualTreeAdapter& queue, QString* error) {
    const QString sql =
        SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Plan "),
                  QStringLiteral(" where PlanType =?"), QStringLiteral(" and Status in(?,?)"),
                  QStringLiteral(" order by BeginTime asc ")});
    QList<QStringList> rows;
    if (!readRows(sql, {kPlanTypeOnce, kStatusWaiting, kStatusPlaying}, kPlanFields, &rows, error))
        return false;
    fillPlanRows(queue, rows, false, true);
    return true;
}
