// The store of plans and holiday periods: each command changes only the rows it names, refuses a
// row ID that no stored row can have, and reports a failure in its result without showing it.

#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "core/model/DayRuleEditing.h"
#include "core/model/PlanStore.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/storage/CalendarSchema.h"

#include <QTest>

namespace {

// "Lunch" of a kind, every day (or on no day: a weekly plan without weekdays is stored so too).
Plan lunch(PlanKind kind) {
    // Fields not set here keep Plan's own defaults; the expected rows in planCommands show that
    // the stored PlayDate comes from kind and weekdays, for example "每天" for a daily plan.
    Plan p;
    p.kind = kind;
    p.name = QStringLiteral("Lunch");
    p.begin = QTime(12, 0);
    p.end = QTime(12, 5);
    p.music = QStringLiteral("/m/l.mp3");
    p.unlimited = false;
    // These dates are stored only while unlimited is false; with unlimited set to true, both limit
    // columns read "无限制", as planCommands checks after its modify.
    p.limitBegin = QDate(2024, 1, 1);
    p.limitEnd = QDate(2024, 12, 31);
    return p;
}

// The fields are in Holiday's order: id, status, name, begin, end. Status Unknown is not what gets
// stored, since an added period reads back "已启用". The default id 0 is what the commands on one row
// refuse.
Holiday period(const QString& name, const QDate& begin, const QDate& end, qint64 id = 0) {
    return {id, Status::Unknown, name, begin, end};
}

// "type|status|name|playDate|begin|end|music|limitBegin|limitEnd" of every plan, by ID.
QStringList plans() {
    // The rows are read straight from tb_Plan, not through the store, so a check sees exactly what
    // was written. Ordering by ID makes the index follow the order of adding, so at(2) is the
    // third plan added.
    QStringList out;
    for (TSQLiteTable t = QueryTable(QStringLiteral(
             "select PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, MusicUrl, "
             "LimitBeginDate, LimitEndDate from tb_Plan order by ID"));
         !t.Eof(); t.Next()) {
        QStringList cells;
        // The 9 matches the nine selected columns. Each cell is read as text, so times compare as
        // "12:00:00" and dates as "2024-01-01".
        for (int c = 0; c < 9; ++c)
            cells << t.FieldAsString(c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// "status|name|begin|end" of every holiday period, by ID.
QStringList holidays() {
    QStringList out;
    // This is the same direct read as plans(), over the four holiday columns in ID order.
    for (TSQLiteTable t = QueryTable(QStringLiteral(
             "select Status, HolidayName, BeginDate, EndDate from tb_Holiday order by ID"));
         !t.Eof(); t.Next())
        out << QStringList{t.FieldAsString(0), t.FieldAsString(1), t.FieldAsString(2),
                           t.FieldAsString(3)}
                   .join(QLatin1Char('|'));
    return out;
}

} // namespace

// These declarations let Status and DayRule be data columns and QFETCH types in the data-driven
// tests below.
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(DayRule)

class TestPlanStore : public QObject {
    Q_OBJECT
private:
    // Made in init and dropped in cleanup, so each test function and each data row starts with its
    // own data folder.
    std::unique_ptr<TempDataFolder> m_data;
    // Gathers everything the code under test shows; cleanup requires it to stay empty.
    std::unique_ptr<FakePrompter> m_prompter;

    // Plan 1 daily "Lunch", plan 2 weekly "Lunch", plan 3 daily "Tea" (disabled).
    void seedPlans() {
        QVERIFY(PlanStore::AddPlan(TestDb(), lunch(PlanKind::Day)));
        Plan weekly = lunch(PlanKind::Week);
        // Weekdays 1 and 3 are stored as the PlayDate "周一、三", as planCommands expects.
        weekly.weekdays = WeekdayBit(1) | WeekdayBit(3);
        weekly.status = Status::Disabled; // not used: a new plan is stored enabled
        QVERIFY(PlanStore::AddPlan(TestDb(), weekly));
        Plan tea = lunch(PlanKind::Day);
        tea.name = QStringLiteral("Tea");
        QVERIFY(PlanStore::AddPlan(TestDb(), tea));
        // Disabling after the add is how a disabled row is made, since the add ignores the status
        // it is given.
        QVERIFY(PlanStore::SetPlanStatus(TestDb(), 3, Status::Disabled));
    }

private slots:
    // QTest calls this before every test function and before every data row.
    void init() {
        m_data = std::make_unique<TempDataFolder>();
        m_prompter = std::make_unique<FakePrompter>();
    }
    void cleanup() {
        // Covers DayRuleEditing too, whose messages come back in its outcomes rather than through
        // the prompter.
        QVERIFY(m_prompter->all().isEmpty()); // the store never shows anything
        m_prompter.reset();
        m_data.reset();
    }

    void planCommands() {
        seedPlans();
        // This local string hides the helper lunch(), which is why the modify below calls ::lunch.
        const QString lunch =
            QStringLiteral("已启用|Lunch|每天|12:00:00|12:05:00|/m/l.mp3|2024-01-01|2024-12-31");
        // Plan 2 reads "已启用" even though seedPlans set it Disabled before adding.
        QCOMPARE(plans(), (QStringList{"每天定时播放|" + lunch,
                                       "每周定时播放|" + QString(lunch).replace("每天", "周一、三"),
                                       "每天定时播放|" +
                                           QString(lunch).replace("已启用|Lunch", "已禁用|Tea")}));
        bool exists = false;
        // The result only says the query ran; the answer is in exists.
        QVERIFY(PlanStore::PlanExists(TestDb(), PlanKind::Day, QStringLiteral("Tea"), &exists));
        QVERIFY(exists); // disabled plans count
        QVERIFY(PlanStore::PlanExists(TestDb(), PlanKind::Month, QStringLiteral("Lunch"), &exists));
        QVERIFY(!exists); // other kinds do not

        // A modification keeps kind and status.
        Plan later = ::lunch(PlanKind::Day);
        later.id = 3;
        later.status = Status::Enabled; // not written: plan 3 stays disabled
        later.begin = QTime(13, 0);
        later.unlimited = true;
        // The expected row shows the new begin time, "无限制" in both limit columns, and status still
        // "已禁用".
        QVERIFY(PlanStore::ModifyPlan(TestDb(), later));
        QCOMPARE(plans().at(2), QStringLiteral("每天定时播放|已禁用|Lunch|每天|13:00:00|12:05:00|"
                                               "/m/l.mp3|无限制|无限制"));

        // Set all and delete all touch only their kind; delete one only within its kind.
        QVERIFY(PlanStore::SetAllPlansStatus(TestDb(), PlanKind::Week, Status::Disabled));
        QVERIFY(plans().at(0).startsWith(QStringLiteral("每天定时播放|已启用|")));
        QVERIFY(plans().at(1).startsWith(QStringLiteral("每周定时播放|已禁用|")));
        // Plan 1 is daily, so a weekly delete of ID 1 removes nothing, yet the call still succeeds
        // and three rows remain.
        QVERIFY(PlanStore::DeletePlan(TestDb(), PlanKind::Week, 1));
        QCOMPARE(plans().size(), 3);
        // Removes plans 1 and 3 and leaves the weekly plan 2.
        QVERIFY(PlanStore::DeleteAllPlans(TestDb(), PlanKind::Day));
        QCOMPARE(plans().size(), 1);
        QVERIFY(plans().at(0).startsWith(QStringLiteral("每周定时播放|")));
    }

    void holidayCommands() {
        // The two periods get IDs 1 and 2 in the order added.
        QVERIFY(PlanStore::AddHoliday(
            TestDb(), period(QStringLiteral("国庆"), QDate(2024, 10, 1), QDate(2024, 10, 7))));
        QVERIFY(PlanStore::AddHoliday(
            TestDb(), period(QStringLiteral("元旦"), QDate(2024, 1, 1), QDate(2024, 1, 1))));
        // The modify below keeps this disabled status and changes only the name and the dates.
        QVERIFY(PlanStore::SetHolidayStatus(TestDb(), 2, Status::Disabled));
        bool exists = false;
        // The lookup is by name alone, and the disabled period is found.
        QVERIFY(PlanStore::HolidayExists(TestDb(), QStringLiteral("元旦"), &exists));
        QVERIFY(exists);
        QVERIFY(PlanStore::ModifyHoliday(
            TestDb(), period(QStringLiteral("新年"), QDate(2025, 1, 1), QDate(2025, 1, 2), 2)));
        QCOMPARE(holidays(), (QStringList{"已启用|国庆|2024-10-01|2024-10-07",
                                          "已禁用|新年|2025-01-01|2025-01-02"}));
        // Enables period 2 as well, so the row left after deleting 1 reads "已启用".
        QVERIFY(PlanStore::SetAllHolidaysStatus(TestDb(), Status::Enabled));
        QVERIFY(PlanStore::DeleteHoliday(TestDb(), 1));
        QCOMPARE(holidays(), QStringList{"已启用|新年|2025-01-01|2025-01-02"});
        QVERIFY(PlanStore::DeleteAllHolidays(TestDb()));
        QVERIFY(holidays().isEmpty());
    }

    // Every command on one row refuses an ID that no stored row can have (0 or less), before
    // any statement runs.
    void badRowIdRefused_data() {
        // Six commands with two IDs each give twelve rows, named like "modify plan, 0".
        QTest::addColumn<QString>("command");
        QTest::addColumn<qint64>("id");
        for (const char* c : {"modify plan", "delete plan", "plan status", "modify holiday",
                              "delete holiday", "holiday status"}) {
            QTest::addRow("%s, 0", c) << c << qint64(0);
            QTest::addRow("%s, -1", c) << c << qint64(-1);
        }
    }
    void badRowIdRefused() {
        QFETCH(QString, command);
        QFETCH(qint64, id);
        // Seeded rows of both tables let the before and after comparison catch any change.
        seedPlans();
        QVERIFY(PlanStore::AddHoliday(
            TestDb(), period(QStringLiteral("国庆"), QDate(2024, 10, 1), QDate(2024, 10, 7))));
        const QStringList plansBefore = plans(), holidaysBefore = holidays();
        Plan plan = lunch(PlanKind::Day);
        plan.id = id;
        // Both a plan and a holiday are built for every row; only the one the command needs is
        // passed.
        const Holiday holiday =
            period(QStringLiteral("x"), QDate(2024, 1, 1), QDate(2024, 1, 1), id);
        DbResult result;
        if (command == "modify plan")
            result = PlanStore::ModifyPlan(TestDb(), plan);
        else if (command == "delete plan")
            result = PlanStore::DeletePlan(TestDb(), PlanKind::Day, id);
        else if (command == "plan status")
            result = PlanStore::SetPlanStatus(TestDb(), id, Status::Disabled);
        else if (command == "modify holiday")
            result = PlanStore::ModifyHoliday(TestDb(), holiday);
        else if (command == "delete holiday")
            result = PlanStore::DeleteHoliday(TestDb(), id);
        else
            result = PlanStore::SetHolidayStatus(TestDb(), id, Status::Disabled);
        // The message carries the refused ID, for example "记录ID无效: -1".
        QCOMPARE(result.kind(), DbResult::Kind::BadRowId);
        QCOMPARE(result.error(), QStringLiteral("记录ID无效: ") + QString::number(id));
        // Unchanged tables show that no statement ran.
        QCOMPARE(plans(), plansBefore);
        QCOMPARE(holidays(), holidaysBefore);
    }

    // The editors' name check finds a one-time plan of that name whatever its stored status:
    // a plan waiting, playing or ended still holds its name in the queue and the log.
    void onceNameTakenInEveryStatus_data() {
        // Eight statuses give eight rows, each named by its stored text.
        QTest::addColumn<Status>("status");
        for (Status status : {Status::Enabled, Status::Disabled, Status::Waiting, Status::Playing,
                              Status::Done, Status::UserStopped, Status::Failed, Status::Missed})
            QTest::newRow(qPrintable(StatusText(status))) << status;
    }
    void onceNameTakenInEveryStatus() {
        QFETCH(Status, status);
        Plan once = lunch(PlanKind::Once);
        // A one-time plan carries a play date instead of "每天".
        once.playDate = QDate(2024, 5, 1);
        QVERIFY(PlanStore::AddPlan(TestDb(), once));
        // SetPlanStatus stores queue and result statuses as well, not only enabled or disabled.
        QVERIFY(PlanStore::SetPlanStatus(TestDb(), 1, status));
        // Section 1 of the joined row is the Status column.
        QCOMPARE(plans().at(0).section(QLatin1Char('|'), 1, 1), StatusText(status));
        bool exists = false;
        QVERIFY(PlanStore::PlanExists(TestDb(), PlanKind::Once, once.name, &exists));
        QVERIFY(exists);
        QVERIFY(PlanStore::PlanExists(TestDb(), PlanKind::Day, once.name, &exists));
        QVERIFY(!exists); // other kinds do not count
    }

    // A missing table: a statement fails as a statement, an existence check as a query.
    void failuresCarryTheirKind() {
        QVERIFY(OpenDatabase());
        // With tb_Plan gone, every later statement or query on it fails.
        QVERIFY(ExecuteSQL(QStringLiteral("drop table tb_Plan")));
        const DbResult added = PlanStore::AddPlan(TestDb(), lunch(PlanKind::Day));
        // A failed write is of kind Statement, and its error keeps SQLite's text naming the table.
        QCOMPARE(added.kind(), DbResult::Kind::Statement);
        QVERIFY2(added.error().contains(QStringLiteral("no such table: tb_Plan")),
                 qPrintable(added.error()));
        // Starting at true shows that a failed check still leaves exists false.
        bool exists = true;
        const DbResult checked =
            PlanStore::PlanExists(TestDb(), PlanKind::Day, QStringLiteral("Lunch"), &exists);
        QCOMPARE(checked.kind(), DbResult::Kind::Query);
        QVERIFY(!exists);
    }

    // A file from before gets the calendar's table and column only when a schedule or a rule is
    // stored: regular plans leave it as it was. Afterwards the statements of a program that
    // knows nothing of them (explicit columns, select *) still work, and its plans are regular.
    void calendarAddedOnFirstUse() {
        // The lambda returns "T" or "-" for the rule table and "C" or "-" for the schedule column,
        // or "failed" if a check fails, so QCOMPARE shows which part differs.
        const auto schema = [] {
            bool table = true, column = true;
            if (!DayRuleTablePresent(TestDb(), &table) ||
                !PlanScheduleColumnPresent(TestDb(), &column))
                return QStringLiteral("failed");
            return QStringLiteral("%1%2").arg(table ? "T" : "-", column ? "C" : "-");
        };
        seedPlans();
        Plan regular = lunch(PlanKind::Day);
        regular.id = 1;
        regular.name = QStringLiteral("Lunch2");
        // Renaming a regular plan, whose schedule is empty, must not create the calendar's table
        // or column, as the "--" below confirms.
        QVERIFY(PlanStore::ModifyPlan(TestDb(), regular));
        QCOMPARE(schema(), QStringLiteral("--"));
        PlanLists lists{TestDb()};
        // Plans and rules still list on the old file, with zero rules.
        QVERIFY(GetPlanList(lists.day, PlanKind::Day));
        QVERIFY(GetDayRuleList(lists.rules));
        QCOMPARE(lists.rules.RowCount(), 0);

        Plan exam = lunch(PlanKind::Week);
        exam.name = QStringLiteral("Exam");
        exam.weekdays = WeekdayBit(2);
        exam.schedule = QStringLiteral("考试");
        // The first non-empty schedule adds both the table and the column, so the schema reads
        // "TC".
        QVERIFY(PlanStore::AddPlan(TestDb(), exam));
        QCOMPARE(schema(), QStringLiteral("TC"));
        QVERIFY(GetPlanList(lists.week, PlanKind::Week));
        QCOMPARE(lists.week.At(lists.week.RowCount() - 1).schedule, QStringLiteral("考试"));

        // Back to the regular schedule, and another plan moved to "半天".
        exam.id = lists.week.At(lists.week.RowCount() - 1).id;
        // An empty schedule means the regular schedule again.
        exam.schedule.clear();
        QVERIFY(PlanStore::ModifyPlan(TestDb(), exam));
        regular.schedule = QStringLiteral("半天");
        QVERIFY(PlanStore::ModifyPlan(TestDb(), regular));
        QVERIFY(GetPlanList(lists.week, PlanKind::Week));
        QVERIFY(GetPlanList(lists.day, PlanKind::Day));
        QCOMPARE(lists.week.At(lists.week.RowOfId(exam.id)).schedule, QString());
        QCOMPARE(lists.day.At(lists.day.RowOfId(1)).schedule, QStringLiteral("半天"));

        // This insert names only the older columns, as a program without the calendar would.
        QVERIFY(ExecuteSQL(
            QStringLiteral("insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, "
                           "EndTime, MusicUrl, LimitBeginDate, LimitEndDate) values "
                           "(?,?,?,?,?,?,?,?,?)"),
            {KindText(PlanKind::Day), StatusText(Status::Enabled), "Old", "每天", "09:00:00",
             "09:01:00", "/m/o.mp3", "无限制", "无限制"}));
        QList<QStringList> rows;
        // A select * read with kPlanColumns still works after the column is added.
        QVERIFY(QueryFields(QStringLiteral("select * from tb_Plan where PlanName=?"), {"Old"},
                            kPlanColumns, &rows));
        QCOMPARE(rows.size(), 1);
        QVERIFY(GetPlanList(lists.day, PlanKind::Day));
        // The old program's plan lists with an empty schedule, so it counts as regular.
        QCOMPARE(lists.day.At(lists.day.IndexWhere([](const Plan& p) { return p.name == "Old"; }))
                     .schedule,
                 QString());
    }

    // Rules: the editing service's checks, the name taken, modify of a row that is gone.
    void ruleEditing_data() {
        QTest::addColumn<DayRule>("rule");
        QTest::addColumn<QString>("message");
        // In order: id 0, status Unknown, name, kind, begin, end, weekday 3, and an empty
        // schedule. The begin and end are the same day.
        const DayRule good{0,
                           Status::Unknown,
                           "国庆调休",
                           DayRuleKind::MakeUpWorkday,
                           QDate(2026, 9, 27),
                           QDate(2026, 9, 27),
                           3,
                           {}};
        DayRule r = good;
        QTest::newRow("added") << r << "添加成功！";
        // A name of only spaces counts as no name.
        r.name = "  ";
        QTest::newRow("no name") << r << "提示: 请填写规则名称！";
        r = good;
        // An end one day before the begin is refused.
        r.end = r.begin.addDays(-1);
        QTest::newRow("dates") << r << "提示: 【结束日期】不能小于【开始日期】！";
        r = good;
        // Weekday 0 means no weekday was chosen.
        r.weekday = 0;
        QTest::newRow("weekday") << r << "提示: 请选择按周几上课！";
        r = good;
        // A special schedule needs a schedule other than the regular one, so an empty schedule is
        // refused.
        r.kind = DayRuleKind::SpecialSchedule;
        r.schedule.clear();
        QTest::newRow("schedule") << r << "提示: 请选择常规以外的作息方案！";
    }
    void ruleEditing() {
        QFETCH(DayRule, rule);
        QFETCH(QString, message);
        PlanLists lists{TestDb()};
        // The editing service works on lists and reports through the prompter's reporter; its
        // outcomes carry the message text.
        DayRuleEditing editing(lists, Actor::LocalWindow(), m_prompter->reporter);
        const EditOutcome added = editing.AddRule(rule);
        QCOMPARE(added.message, message);
        // A refused rule adds no row.
        QCOMPARE(lists.rules.RowCount(), added.ok ? 1 : 0);
        if (!added.ok)
            return;
        // A new rule is stored enabled whatever status it was given.
        QCOMPARE(lists.rules.At(0).status, Status::Enabled);
        QCOMPARE(lists.rules.At(0).weekday, 3);
        // A second add with the same name is refused, and the message names the rule.
        QCOMPARE(editing.AddRule(rule).message, QStringLiteral("此规则名称已存在: 国庆调休"));
        DayRule moved = lists.rules.At(0);
        moved.kind = DayRuleKind::SpecialSchedule;
        moved.schedule = QStringLiteral("考试");
        QVERIFY(editing.ModifyRule(moved).ok);
        // lists.rules already holds the change when ModifyRule returns.
        QCOMPARE(lists.rules.At(0).schedule, QStringLiteral("考试"));
        QVERIFY(editing.SetRuleStatus(moved.id, Status::Disabled));
        QCOMPARE(lists.rules.At(0).status, Status::Disabled);
        QVERIFY(editing.DeleteRule(moved.id));
        QCOMPARE(lists.rules.RowCount(), 0);
        // The copy made before the delete still carries the old ID, so the modify finds no row.
        QCOMPARE(editing.ModifyRule(moved).message, QStringLiteral("修改失败！此记录已被删除。"));
    }
};

// Runs every private slot without a GUI application.
QTEST_GUILESS_MAIN(TestPlanStore)
#include "tst_PlanStore.moc"
