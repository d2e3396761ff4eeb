// The store of plans and holiday periods: each command changes only the rows it names, refuses a
// row ID that is not a whole number, and reports a failure in its result without showing it.

#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "core/model/PlanStore.h"

#include <QTest>

namespace {

const PlanValues kLunch{QStringLiteral("Lunch"),     kPlayDateEveryDay,
                        QStringLiteral("12:00:00"),  QStringLiteral("12:05:00"),
                        QStringLiteral("/m/l.mp3"),  QStringLiteral("2024-01-01"),
                        QStringLiteral("2024-12-31")};

// "type|status|name|playDate|begin|end|music|limitBegin|limitEnd" of every plan, by ID.
QStringList plans() {
    QStringList out;
    for (TSQLiteTable t = QueryTable(QStringLiteral(
             "select PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
             "LimitBeginDate, LimitEndDate from tb_Plan order by ID"));
         !t.Eof(); t.Next()) {
        QStringList cells;
        for (int c = 0; c < 9; ++c)
            cells << t.FieldAsString(c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// "status|name|begin|end" of every holiday period, by ID.
QStringList holidays() {
    QStringList out;
    for (TSQLiteTable t = QueryTable(QStringLiteral(
             "select Status, HolidayName, BeginDate, EndDate from tb_Holiday order by ID"));
         !t.Eof(); t.Next())
        out << QStringList{t.FieldAsString(0), t.FieldAsString(1), t.FieldAsString(2),
                           t.FieldAsString(3)}
                   .join(QLatin1Char('|'));
    return out;
}

} // namespace

class TestPlanStore : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempDataFolder> m_data;
    std::unique_ptr<FakePrompter> m_prompter;

    // Plan 1 daily "Lunch", plan 2 weekly "Lunch", plan 3 daily "Tea" (disabled).
    void seedPlans() {
        QVERIFY(PlanStore::AddPlan(kPlanTypeDay, kLunch));
        QVERIFY(PlanStore::AddPlan(kPlanTypeWeek, kLunch));
        PlanValues tea = kLunch;
        tea.planName = QStringLiteral("Tea");
        QVERIFY(PlanStore::AddPlan(kPlanTypeDay, tea));
        QVERIFY(PlanStore::SetPlanStatus(QStringLiteral("3"), kStatusDisabled));
    }

private slots:
    void init() {
        m_data = std::make_unique<TempDataFolder>();
        m_prompter = std::make_unique<FakePrompter>();
    }
    void cleanup() {
        QVERIFY(m_prompter->all().isEmpty()); // the store never shows anything
        m_prompter.reset();
        m_data.reset();
    }

    void planCommands() {
        seedPlans();
        const QString lunch =
            QStringLiteral("已启用|Lunch|每天|12:00:00|12:05:00|/m/l.mp3|2024-01-01|2024-12-31");
        QCOMPARE(plans(), (QStringList{"每天定时播放|" + lunch, "每周定时播放|" + lunch,
                                       "每天定时播放|" +
                                           QString(lunch).replace("已启用|Lunch", "已禁用|Tea")}));
        bool exists = false;
        QVERIFY(PlanStore::PlanExists(kPlanTypeDay, QStringLiteral("Tea"), &exists));
        QVERIFY(exists); // disabled plans count
        QVERIFY(PlanStore::PlanExists(kPlanTypeMonth, QStringLiteral("Lunch"), &exists));
        QVERIFY(!exists); // other kinds do not

        // A modification keeps kind and status.
        PlanValues later = kLunch;
        later.beginTime = QStringLiteral("13:00:00");
        later.limitBeginDate = later.limitEndDate = kUnlimited;
        QVERIFY(PlanStore::ModifyPlan(QStringLiteral("3"), later));
        QCOMPARE(plans().at(2), QStringLiteral("每天定时播放|已禁用|Lunch|每天|13:00:00|12:05:00|"
                                               "/m/l.mp3|无限制|无限制"));

        // Set all and delete all touch only their kind; delete one only within its kind.
        QVERIFY(PlanStore::SetAllPlansStatus(kPlanTypeWeek, kStatusDisabled));
        QVERIFY(plans().at(0).startsWith(QStringLiteral("每天定时播放|已启用|")));
        QVERIFY(plans().at(1).startsWith(QStringLiteral("每周定时播放|已禁用|")));
        QVERIFY(PlanStore::DeletePlan(kPlanTypeWeek, QStringLiteral("1")));
        QCOMPARE(plans().size(), 3);
        QVERIFY(PlanStore::DeleteAllPlans(kPlanTypeDay));
        QCOMPARE(plans().size(), 1);
        QVERIFY(plans().at(0).startsWith(QStringLiteral("每周定时播放|")));
    }

    void holidayCommands() {
        QVERIFY(PlanStore::AddHoliday(
            {QStringLiteral("国庆"), QStringLiteral("2024-10-01"), QStringLiteral("2024-10-07")}));
        QVERIFY(PlanStore::AddHoliday(
            {QStringLiteral("元旦"), QStringLiteral("2024-01-01"), QStringLiteral("2024-01-01")}));
        QVERIFY(PlanStore::SetHolidayStatus(QStringLiteral("2"), kStatusDisabled));
        bool exists = false;
        QVERIFY(PlanStore::HolidayExists(QStringLiteral("元旦"), &exists));
        QVERIFY(exists);
        QVERIFY(PlanStore::ModifyHoliday(
            QStringLiteral("2"),
            {QStringLiteral("新年"), QStringLiteral("2025-01-01"), QStringLiteral("2025-01-02")}));
        QCOMPARE(holidays(), (QStringList{"已启用|国庆|2024-10-01|2024-10-07",
                                          "已禁用|新年|2025-01-01|2025-01-02"}));
        QVERIFY(PlanStore::SetAllHolidaysStatus(kStatusEnabled));
        QVERIFY(PlanStore::DeleteHoliday(QStringLiteral("1")));
        QCOMPARE(holidays(), QStringList{"已启用|新年|2025-01-01|2025-01-02"});
        QVERIFY(PlanStore::DeleteAllHolidays());
        QVERIFY(holidays().isEmpty());
    }

    // Every command on one row refuses an ID cell that is not a whole number, before any
    // statement runs.
    void badRowIdRefused_data() {
        QTest::addColumn<QString>("command");
        for (const char* c : {"modify plan", "delete plan", "plan status", "modify holiday",
                              "delete holiday", "holiday status"})
            QTest::newRow(c) << c;
    }
    void badRowIdRefused() {
        QFETCH(QString, command);
        seedPlans();
        QVERIFY(PlanStore::AddHoliday(
            {QStringLiteral("国庆"), QStringLiteral("2024-10-01"), QStringLiteral("2024-10-07")}));
        const QStringList plansBefore = plans(), holidaysBefore = holidays();
        const QString id = QStringLiteral("1 or 1=1");
        const HolidayValues period{QStringLiteral("x"), QStringLiteral("2024-01-01"),
                                   QStringLiteral("2024-01-01")};
        DbResult result;
        if (command == "modify plan")
            result = PlanStore::ModifyPlan(id, kLunch);
        else if (command == "delete plan")
            result = PlanStore::DeletePlan(kPlanTypeDay, id);
        else if (command == "plan status")
            result = PlanStore::SetPlanStatus(id, kStatusDisabled);
        else if (command == "modify holiday")
            result = PlanStore::ModifyHoliday(id, period);
        else if (command == "delete holiday")
            result = PlanStore::DeleteHoliday(id);
        else
            result = PlanStore::SetHolidayStatus(id, kStatusDisabled);
        QCOMPARE(result.kind(), DbResult::Kind::BadRowId);
        QCOMPARE(result.error(), QStringLiteral("记录ID无效: 1 or 1=1"));
        QCOMPARE(plans(), plansBefore);
        QCOMPARE(holidays(), holidaysBefore);
    }

    // The editors' name check finds a one-time plan of that name whatever its stored status:
    // a plan waiting, playing or ended still holds its name in the queue and the log.
    void onceNameTakenInEveryStatus_data() {
        QTest::addColumn<QString>("status");
        for (const QString& status :
             {kStatusEnabled, kStatusDisabled, kStatusWaiting, kStatusPlaying, kStatusDone,
              kStatusUserStopped, kStatusFailed, kStatusMissed})
            QTest::newRow(qPrintable(status)) << status;
    }
    void onceNameTakenInEveryStatus() {
        QFETCH(QString, status);
        QVERIFY(PlanStore::AddPlan(kPlanTypeOnce, kLunch));
        QVERIFY(PlanStore::SetPlanStatus(QStringLiteral("1"), status));
        bool exists = false;
        QVERIFY(PlanStore::PlanExists(kPlanTypeOnce, kLunch.planName, &exists));
        QVERIFY(exists);
        QVERIFY(PlanStore::PlanExists(kPlanTypeDay, kLunch.planName, &exists));
        QVERIFY(!exists); // other kinds do not count
    }

    // A missing table: a statement fails as a statement, an existence check as a query.
    void failuresCarryTheirKind() {
        QVERIFY(OpenDatabase());
        QVERIFY(ExecuteSQL(QStringLiteral("drop table tb_Plan")));
        const DbResult added = PlanStore::AddPlan(kPlanTypeDay, kLunch);
        QCOMPARE(added.kind(), DbResult::Kind::Statement);
        QVERIFY2(added.error().contains(QStringLiteral("no such table: tb_Plan")),
                 qPrintable(added.error()));
        bool exists = true;
        const DbResult checked = PlanStore::PlanExists(kPlanTypeDay, kLunch.planName, &exists);
        QCOMPARE(checked.kind(), DbResult::Kind::Query);
        QVERIFY(!exists);
    }
};

QTEST_GUILESS_MAIN(TestPlanStore)
#include "tst_PlanStore.moc"
