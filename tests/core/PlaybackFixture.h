#pragma once

// Shared by the scheduler, player and run-log tests: a fresh data folder per test and small
// helpers to store plans and read back what was written.

#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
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

struct StoredPlan {
    QString type, name, playDate, begin, end, music;
    QString status = kStatusEnabled;
    QString limitBegin = kUnlimited, limitEnd = kUnlimited;
};

// Inserts a plan into tb_Plan and returns its ID text.
inline QString StorePlan(const StoredPlan& p) {
    const QString sql = SqlLines(
        {QStringLiteral(" insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime,"),
         QStringLiteral(" EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"),
         QStringLiteral(" values(?,?,?,?,?,?,?,?,?)")});
    if (!ExecuteSQL(sql, {p.type, p.status, p.name, p.playDate, p.begin, p.end, p.music,
                          p.limitBegin, p.limitEnd}))
        return {};
    return QueryTable(QStringLiteral("select max(ID) as ID from tb_Plan")).FieldAsString(0);
}

inline void StoreHoliday(const QString& name, const QString& status, const QString& begin,
                         const QString& end) {
    ExecuteSQL(QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) "
                              "values(?,?,?,?)"),
               {name, status, begin, end});
}

inline void ReloadAll(PlanLists& lists) {
    GetPlanList(lists.once, kPlanTypeOnce);
    GetPlanList(lists.day, kPlanTypeDay);
    GetPlanList(lists.week, kPlanTypeWeek);
    GetPlanList(lists.month, kPlanTypeMonth);
    GetHolidayList(lists.holiday);
}

inline QString StoredStatus(const QString& id) {
    return QueryTable(QStringLiteral("select Status from tb_Plan where ID = ?"), {id.toLongLong()})
        .FieldAsString(0);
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
