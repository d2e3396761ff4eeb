#pragma once

// Many plans written straight into the database of the current data folder (set it first with
// SetDataFolderOverride), for the benchmarks that need a full database. The key is the one the
// program would use, so a program started on the folder opens it.

#include "TestDatabase.h"
#include "core/model/StoredText.h"
#include "core/storage/SqliteHelper.h"

#include <QDate>
#include <QLatin1Char>
#include <QString>
#include <QTime>

// One enabled daily plan, inside the caller's open transaction.
inline bool InsertDailyPlan(const QString& name, const QTime& begin, const QTime& end,
                            const QString& music) {
    const QString insert =
        SqlLines({QStringLiteral(" insert into tb_Plan (PlanType, Status, PlanName, PlayDate,"
                                 " BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"),
                  QStringLiteral(" values(?,?,?,?,?,?,?,?,?)")});
    return bool(
        ExecuteSQL(insert, {KindText(PlanKind::Day), StatusText(Status::Enabled), name,
                            QStringLiteral("每天"), begin.toString(QStringLiteral("HH:mm:ss")),
                            end.toString(QStringLiteral("HH:mm:ss")), music, UnlimitedText(),
                            UnlimitedText()}));
}

// count enabled daily plans "计划N" one a second from first, each a second long, inside the
// caller's open transaction.
inline bool SeedDailyPlans(int count, const QTime& first, const QString& music) {
    for (int i = 0; i < count; ++i)
        if (!InsertDailyPlan(QStringLiteral("计划%1").arg(i), first.addSecs(i),
                             first.addSecs(i + 1), music))
            return false;
    return true;
}

// count plans spread over the four kinds and the seconds of the day (every seventh disabled,
// music named in 50 files that need not exist), 20 holidays and a day's worth of log rows
// (200), written in one transaction of their own; the database is closed afterwards.
inline bool SeedMixedPlans(int count) {
    bool ok = bool(OpenDatabase()) && bool(ExecuteSQL(QStringLiteral("begin")));
    const QString insertPlan =
        SqlLines({QStringLiteral(" insert into tb_Plan (PlanType, Status, PlanName, PlayDate, "
                                 "BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"),
                  QStringLiteral(" values (?,?,?,?,?,?,?,?,?)")});
    const QString kinds[] = {KindText(PlanKind::Once), KindText(PlanKind::Day),
                             KindText(PlanKind::Week), KindText(PlanKind::Month)};
    const QString playDates[] = {QStringLiteral("2024-05-01"), QStringLiteral("每天"),
                                 QStringLiteral("周一、三、五"), QStringLiteral("每月 15 号")};
    for (int i = 0; ok && i < count; ++i) {
        const int kind = i % 4;
        const QTime begin = QTime(0, 0).addSecs((i * 37) % 86000);
        ok = bool(ExecuteSQL(
            insertPlan,
            {kinds[kind], i % 7 ? StatusText(Status::Enabled) : StatusText(Status::Disabled),
             QStringLiteral("计划 %1").arg(i), playDates[kind],
             begin.toString(QStringLiteral("HH:mm:ss")),
             begin.addSecs(300).toString(QStringLiteral("HH:mm:ss")),
             QStringLiteral("/srv/music/%1.mp3").arg(i % 50), UnlimitedText(), UnlimitedText()}));
    }
    const QString insertHoliday = QStringLiteral(
        " insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) values (?,?,?,?)");
    for (int i = 0; ok && i < 20; ++i)
        ok = bool(ExecuteSQL(insertHoliday,
                             {QStringLiteral("假期 %1").arg(i), StatusText(Status::Enabled),
                              QStringLiteral("2030-01-%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                              QStringLiteral("2030-01-%1").arg(i + 2, 2, 10, QLatin1Char('0'))}));
    const QString insertLog = SqlLines(
        {QStringLiteral(" insert into tb_Log (CreateTime, PlanType, Status, PlanName, PlayDate, "
                        "BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"),
         QStringLiteral(" values (?,?,?,?,?,?,?,?,?,?)")});
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (int i = 0; ok && i < 200; ++i)
        ok = bool(
            ExecuteSQL(insertLog, {today + QStringLiteral(" 08:00:00"), KindText(PlanKind::Day),
                                   StatusText(Status::Done), QStringLiteral("计划 %1").arg(i),
                                   QStringLiteral("每天"), QStringLiteral("08:00:00"),
                                   QStringLiteral("08:05:00"), QStringLiteral("/srv/music/1.mp3"),
                                   UnlimitedText(), UnlimitedText()}));
    ok = bool(ExecuteSQL(ok ? QStringLiteral("commit") : QStringLiteral("rollback"))) && ok;
    CloseAllDatabases();
    return ok;
}
