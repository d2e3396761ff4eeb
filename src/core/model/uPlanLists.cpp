/*
 * Loads the main window's lists from the database and picks the plan list of a kind. Each loader
 * builds its query, reads every row into a vector through readRows and only then replaces the list
 * with Assign. A failed query therefore leaves the list as it was, and the error goes back through
 * report. Plan rows pass through PlanReader, which shares equal music paths and reads the schedule
 * when it is present. The queue loader marks the plans it queues as waiting.
 */
#include "core/model/uPlanLists.h"

#include "core/model/StoredText.h"
#include "core/storage/CalendarSchema.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

#include <QSet>

// Month is also the fallback: a kind outside the first three cases returns the month list.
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
    // The const overload reuses the non-const one only to pick the table; nothing is changed
    // through it.
    return const_cast<PlanLists*>(this)->ForKind(kind);
}

namespace {

// Writes the text only when the caller asked for it, and always yields false, so a loader can
// return report(...) directly.
bool report(const QString& text, QString* error) {
    if (error)
        *error = text;
    return false;
}

// Runs the query and makes a value of each row, before any list is touched.
template <class Row, class Make>
bool readRows(Database& db, const QString& sql, const SqlParams& params, const QStringList& fields,
              Make make, std::vector<Row>* rows, QString* error,
              const QStringList& optionalFields = {}) {
    const DbResult result = db.queryEach(
        sql, params, fields,
        [&](const QStringList& texts) {
            // A row that make turns down is skipped, not counted as an error.
            Row row;
            if (make(texts, &row))
                rows->push_back(std::move(row));
        },
        optionalFields);
    // On failure, callers return false without assigning the rows already collected.
    return result ? true : report(result.error(), error);
}

// Reads plans; plans that play the same file share one copy of its path.
struct PlanReader {
    // A fresh reader is made for each load, so paths are shared only within one load.
    QSet<QString> musics;
    bool operator()(const QStringList& fields, Plan* plan) {
        if (!PlanFromFields(fields, plan))
            return false;
        // QSet::insert returns the stored copy, so equal paths end up as one implicitly shared
        // string.
        plan->music = *musics.insert(plan->music);
        // The schedule is the field after the plan's columns and is read only when that extra
        // field came back. One-time plans keep their default schedule.
        if (plan->kind != PlanKind::Once && fields.size() > kPlanColumns.size())
            plan->schedule = ScheduleFromText(fields[kPlanColumns.size()]);
        return true;
    }
};

// Every holiday row is kept.
bool holidayOf(const QStringList& fields, Holiday* holiday) {
    *holiday = HolidayFromFields(fields);
    return true;
}

} // namespace

bool GetPlanList(Database& db, PlanTable& list, PlanKind kind, QString* error) {
    const QString sql = SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Plan "),
                                  QStringLiteral(" where PlanType =?"),
                                  QStringLiteral(" order by BeginTime asc ")});
    std::vector<Plan> plans;
    // The schedule column is asked for as an optional field.
    if (!readRows(db, sql, {KindText(kind)}, kPlanColumns, PlanReader(), &plans, error,
                  {kPlanScheduleColumn}))
        return false;
    // Assign numbers the plans 1, 2, 3 in BeginTime order. The list's current sort then runs when
    // Assign's bracket closes.
    list.Assign(std::move(plans));
    return true;
}

bool GetHolidayList(Database& db, HolidayTable& list, QString* error) {
    const QString sql = SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Holiday "),
                                  QStringLiteral(" order by BeginDate asc ")});
    std::vector<Holiday> holidays;
    if (!readRows(db, sql, {}, kHolidayColumns, holidayOf, &holidays, error))
        return false;
    list.Assign(std::move(holidays));
    return true;
}

bool GetDayRuleList(Database& db, DayRuleTable& list, QString* error) {
    bool present = false;
    // A failed presence check is an error; a missing table is not.
    if (const DbResult result = DayRuleTablePresent(db, &present); !result)
        return report(result.error(), error);
    std::vector<DayRule> rules;
    if (present) {
        const QString sql =
            SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_DayRule "),
                      QStringLiteral(" order by BeginDate asc ")});
        if (!readRows(db, sql, {}, kDayRuleColumns, DayRuleFromFields, &rules, error))
            return false;
    }
    // Without the table, rules stays empty and Assign empties the list.
    list.Assign(std::move(rules));
    return true;
}

bool GetOncePlayingList(Database& db, QueueTable& queue, QString* error) {
    const QString sql =
        SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Plan "),
                  QStringLiteral(" where PlanType =?"), QStringLiteral(" and Status in(?,?)"),
                  QStringLiteral(" order by BeginTime asc ")});
    std::vector<Plan> plans;
    if (!readRows(
            db, sql,
            {KindText(PlanKind::Once), StatusText(Status::Waiting), StatusText(Status::Playing)},
            kPlanColumns, PlanReader(), &plans, error))
        return false;
    std::vector<QueueEntry> entries;
    entries.reserve(plans.size());
    for (Plan& plan : plans) {
        plan.status = Status::Waiting; // nothing plays at start-up: play it again
        // NewQueueEntryId gives each queued plan a fresh entry id; the third member is left
        // default.
        entries.push_back({NewQueueEntryId(), std::move(plan), {}});
    }
    // QueueTable never sorts, so the head stays the plan with the earliest BeginTime.
    queue.Assign(std::move(entries));
    return true;
}
