#include "core/model/uPlanLists.h"

#include "core/messages/Prompter.h"
#include "core/model/StoredText.h"
#include "core/storage/SqliteHelper.h"

PlanTable& PlanLists::ForKind(PlanKind kind) {
    switch (kind) {
    case PlanKind::Once:
        return once;
    case PlanKind::Day:
        return day;
    case PlanKind::Week:
        return week;
    case PlanKind::Month:
        break;
    }
    return month;
}

const PlanTable& PlanLists::ForKind(PlanKind kind) const {
    return const_cast<PlanLists*>(this)->ForKind(kind);
}

namespace {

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

std::vector<Plan> plansOf(const QList<QStringList>& rows) {
    std::vector<Plan> plans;
    plans.reserve(rows.size());
    for (const QStringList& row : rows) {
        Plan plan;
        if (PlanFromFields(row, &plan))
            plans.push_back(std::move(plan));
    }
    return plans;
}

} // namespace

bool GetPlanList(PlanTable& list, PlanKind kind, QString* error) {
    const QString sql = SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Plan "),
                                  QStringLiteral(" where PlanType =?"),
                                  QStringLiteral(" order by BeginTime asc ")});
    QList<QStringList> rows;
    if (!readRows(sql, {KindText(kind)}, kPlanColumns, &rows, error))
        return false;
    list.Assign(plansOf(rows));
    return true;
}

bool GetHolidayList(HolidayTable& list, QString* error) {
    const QString sql = SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Holiday "),
                                  QStringLiteral(" order by BeginDate asc ")});
    QList<QStringList> rows;
    if (!readRows(sql, {}, kHolidayColumns, &rows, error))
        return false;
    std::vector<Holiday> holidays;
    holidays.reserve(rows.size());
    for (const QStringList& row : rows)
        holidays.push_back(HolidayFromFields(row));
    list.Assign(std::move(holidays));
    return true;
}

bool GetOncePlayingList(QueueTable& queue, QString* error) {
    const QString sql =
        SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Plan "),
                  QStringLiteral(" where PlanType =?"), QStringLiteral(" and Status in(?,?)"),
                  QStringLiteral(" order by BeginTime asc ")});
    QList<QStringList> rows;
    if (!readRows(
            sql,
            {KindText(PlanKind::Once), StatusText(Status::Waiting), StatusText(Status::Playing)},
            kPlanColumns, &rows, error))
        return false;
    std::vector<QueueEntry> entries;
    for (Plan& plan : plansOf(rows)) {
        plan.status = Status::Waiting; // nothing plays at start-up: play it again
        entries.push_back({NewQueueEntryId(), std::move(plan), {}});
    }
    queue.Assign(std::move(entries));
    return true;
}
