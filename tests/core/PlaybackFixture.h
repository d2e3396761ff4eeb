#pragma once

// Shared by the scheduler, player and run-log tests: a fresh data folder per test and small
// helpers to store plans and read back what was written.

#include "TestDatabase.h"
#include "core/model/DayRuleStore.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/storage/CalendarSchema.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A data folder of its own, with a fresh database, for the lifetime of the object.
class TempDataFolder {
public:
    TempDataFolder() {
        CloseAllDatabases();
        SetDataFolderOverride(m_dir.path());
    }
    ~TempDataFolder() {
        CloseAllDatabases();
        SetDataFolderOverride(QString());
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// One tb_Plan row. The play date, times and limit dates are the stored texts, so that a test
// can store a form that was edited by hand.
struct StoredPlan {
    PlanKind kind = PlanKind::Day;
    QString name, playDate, begin, end, music;
    Status status = Status::Enabled;
    QString limitBegin = UnlimitedText(), limitEnd = UnlimitedText();
    QString schedule =
        QString(); // empty: the regular one (and the file keeps its columns as they were)
};

// Inserts a plan into tb_Plan and returns its ID; 0 when the insert failed.
inline qint64 StorePlan(const StoredPlan& p) {
    const bool schedule = !p.schedule.isEmpty();
    if (schedule && !EnsureCalendarSchema(TestDb()))
        return 0;
    const QString sql = SqlLines(
        {QStringLiteral(" insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime,"),
         QStringLiteral(" EndTime, MusicUrl, LimitBeginDate, LimitEndDate") +
             (schedule ? QStringLiteral(", Schedule)") : QStringLiteral(")")),
         schedule ? QStringLiteral(" values(?,?,?,?,?,?,?,?,?,?)")
                  : QStringLiteral(" values(?,?,?,?,?,?,?,?,?)")});
    SqlParams params{KindText(p.kind), StatusText(p.status), p.name,    p.playDate, p.begin, p.end,
                     p.music,          p.limitBegin,         p.limitEnd};
    if (schedule)
        params << p.schedule;
    if (!ExecuteSQL(sql, params))
        return 0;
    return QueryTable(QStringLiteral("select max(ID) as ID from tb_Plan"))
        .FieldAsString(0)
        .toLongLong();
}

// Inserts a plan as the program stores it (its id is not used) and returns its ID.
inline qint64 StorePlan(const Plan& plan) {
    const QStringList f = PlanFields(plan);
    return StorePlan(StoredPlan{plan.kind, f[2], f[3], f[4], f[5], f[6], plan.status, f[7], f[8],
                                plan.schedule});
}

inline void StoreHoliday(const QString& name, Status status, const QString& begin,
                         const QString& end) {
    ExecuteSQL(QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) "
                              "values(?,?,?,?)"),
               {name, StatusText(status), begin, end});
}

// Inserts a day rule with its own status.
inline void StoreDayRule(const DayRule& rule) {
    QVERIFY(DayRuleStore::AddRule(TestDb(), rule));
}

inline void ReloadAll(PlanLists& lists) {
    for (PlanKind kind : {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month})
        GetPlanList(lists.ForKind(kind), kind);
    GetHolidayList(lists.holiday);
    GetDayRuleList(lists.rules);
}

// The stored status of a plan; Unknown for a text that is no status (or no such plan).
inline Status StoredStatus(qint64 id) {
    return StatusFromText(
        QueryTable(QStringLiteral("select Status from tb_Plan where ID = ?"), {id})
            .FieldAsString(0));
}

// "name=status" of every tb_Log row, oldest first.
inline QStringList LogEntries() {
    TSQLiteTable t =
        QueryTable(QStringLiteral("select PlanName, Status from tb_Log order by ID asc"));
    QStringList out;
    for (; !t.Eof(); t.Next())
        out << t.FieldAsString(0) + QLatin1Char('=') + t.FieldAsString(1);
    return out;
}

// "type/name/status" of every queue row, head first.
inline QStringList QueueRows(const TVirtualTreeAdapter& queue) {
    QStringList out;
    for (int r = 0; r < queue.RowCount(); ++r)
        out << queue.GetCell(kPlanCellType, r).left(2) + QLatin1Char('/') +
                   queue.GetCell(kPlanCellName, r) + QLatin1Char('/') +
                   queue.GetCell(kPlanCellStatus, r);
    return out;
}
