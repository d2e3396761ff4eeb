// The editing service the editors call: its checks in the editors' order and texts, and the
// refusals of adding and modifying plans and holiday periods, which store and reload nothing.

#include "EditorFixture.h"
#include "TestDatabase.h"
#include "core/model/PlanEditing.h"
#include "core/model/uPlanLists.h"

#include <functional>

// Q_DECLARE_METATYPE registers Plan, Holiday and EditField with Qt's metatype system, which
// QTest::addColumn and QFETCH need to carry them in data rows; without these lines those columns
// cannot be declared.
Q_DECLARE_METATYPE(Plan)
Q_DECLARE_METATYPE(Holiday)
Q_DECLARE_METATYPE(EditField)

namespace {

// These texts are compared exactly with EditOutcome::message. In every data row the message column
// holds one of them, or an empty string when the plan is accepted, so a one-character change in
// the service's wording fails the matching rows.
const QString kNoName = QStringLiteral("提示: 请填写计划名称！");
const QString kNoDate = QStringLiteral("提示: 请选择播放日期！");
const QString kNoWeekday = QStringLiteral("提示: 请至少选择一天！");
const QString kNoMonthDay = QStringLiteral("提示: 请选择1到31号中的一天！");
const QString kNoMusic = QStringLiteral("提示: 请输入播放内容！");
const QString kBadTimes = QStringLiteral("提示: 【结束时间】必须大于【开始时间】！");
const QString kBadLimits = QStringLiteral("提示: 必须【开始日期】<=【结束日期】！");

// A plan of the kind that passes every check.
Plan validPlan(PlanKind kind) {
    // The base plan fills the fields of all four kinds at once (play date, weekdays, month day),
    // so one plan passes whatever kind it is given. The times run from 08:00:00 to 08:45:30, so
    // end is after begin. The limit dates are left unset; rows that test limits set unlimited to
    // false themselves.
    Plan p;
    p.kind = kind;
    p.name = QStringLiteral("Bell");
    p.playDate = QDate(2024, 5, 1);
    // Two weekday bits are set, so a Week plan passes the at-least-one-day check. addThenModify
    // compares the stored weekday text that this mask produces.
    p.weekdays = WeekdayBit(1) | WeekdayBit(3);
    p.monthDay = 15;
    p.begin = QTime(8, 0, 0);
    p.end = QTime(8, 45, 30);
    p.music = QStringLiteral("/m/a.mp3");
    return p;
}

// Each row starts from the accepted plan of its kind and changes only what the lambda touches. An
// expected refusal can therefore come only from that change.
Plan with(PlanKind kind, const std::function<void(Plan&)>& change) {
    Plan p = validPlan(kind);
    change(p);
    return p;
}

// This holiday is an enabled, named period of five days with begin before end, which passes the
// holiday check. withHoliday below derives rows from it in the same way that with() does for
// plans.
Holiday validHoliday() {
    Holiday h;
    h.status = Status::Enabled;
    h.name = QStringLiteral("May Day");
    h.begin = QDate(2024, 5, 1);
    h.end = QDate(2024, 5, 5);
    return h;
}

Holiday withHoliday(const std::function<void(Holiday&)>& change) {
    Holiday h = validHoliday();
    change(h);
    return h;
}

// The refusals of the checks that adding and modifying share.
void addCheckRefusals() {
    // checkPlan_data, addPlanRefused_data and modifyPlanRefused_data share these rows, so each
    // caller must first declare the columns plan, message and field in that order. There is one
    // row per shared check (name, play rule, times, limits), and each row uses a different kind.
    QTest::newRow("empty name") << with(PlanKind::Day, [](Plan& p) { p.name.clear(); }) << kNoName
                                << EditField::Name;
    QTest::newRow("no weekday") << with(PlanKind::Week, [](Plan& p) { p.weekdays = 0; })
                                << kNoWeekday << EditField::PlayDate;
    QTest::newRow("end not after begin")
        << with(PlanKind::Month, [](Plan& p) { p.end = p.begin; }) << kBadTimes << EditField::Times;
    // With unlimited false, the limit dates are read: an end of 1 May before a begin of 2 May
    // gives kBadLimits on EditField::Limits.
    QTest::newRow("limit end before begin") << with(PlanKind::Day, [](Plan& p) {
        p.unlimited = false;
        p.limitBegin = QDate(2024, 5, 2);
        p.limitEnd = QDate(2024, 5, 1);
    }) << kBadLimits << EditField::Limits;
}

} // namespace

class TestPlanEditing : public QObject {
    Q_OBJECT

private slots:
    void checkPlan_data() {
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<EditField>("field");
        // Each of the four kinds is accepted with an empty message and EditField::None. The row
        // names use int(kind), so they follow the enum's values.
        for (PlanKind kind : {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month})
            QTest::addRow("valid kind %d", int(kind))
                << validPlan(kind) << QString() << EditField::None;
        addCheckRefusals();
        // A name of spaces only counts as empty, so the check looks at the trimmed name.
        QTest::newRow("blank name")
            << with(PlanKind::Once, [](Plan& p) { p.name = "  "; }) << kNoName << EditField::Name;
        // Two faults in one plan show the order of the checks: the name message wins over the
        // weekday one. The later rows with two faults fix the full order: name, play rule, music,
        // times, limits.
        QTest::newRow("name before play date") << with(PlanKind::Week, [](Plan& p) {
            p.name.clear();
            p.weekdays = 0;
        }) << kNoName << EditField::Name;
        QTest::newRow("once without a date")
            << with(PlanKind::Once, [](Plan& p) { p.playDate = QDate(); }) << kNoDate
            << EditField::PlayDate;
        // A Day plan has no play rule to check, so weekdays, month day and play date may all be
        // empty.
        QTest::newRow("day needs no play rule") << with(PlanKind::Day, [](Plan& p) {
            p.weekdays = 0;
            p.monthDay = 0;
            p.playDate = QDate();
        }) << QString() << EditField::None;
        // The month day must lie in 1..31. In the rows below, 0 and 32 are refused and 31 is
        // accepted, which pins both ends of the range.
        QTest::newRow("month day 0") << with(PlanKind::Month, [](Plan& p) { p.monthDay = 0; })
                                     << kNoMonthDay << EditField::PlayDate;
        QTest::newRow("month day 32") << with(PlanKind::Month, [](Plan& p) { p.monthDay = 32; })
                                      << kNoMonthDay << EditField::PlayDate;
        QTest::newRow("month day 31") << with(PlanKind::Month, [](Plan& p) { p.monthDay = 31; })
                                      << QString() << EditField::None;
        QTest::newRow("play date before music") << with(PlanKind::Week, [](Plan& p) {
            p.weekdays = 0;
            p.music.clear();
        }) << kNoWeekday << EditField::PlayDate;
        QTest::newRow("blank music") << with(PlanKind::Day, [](Plan& p) { p.music = "   "; })
                                     << kNoMusic << EditField::Music;
        QTest::newRow("music before times") << with(PlanKind::Day, [](Plan& p) {
            p.music.clear();
            p.end = p.begin;
        }) << kNoMusic << EditField::Music;
        // Times do not wrap past midnight. As QTime values, 23:00 to 01:00 has end before begin,
        // so the plan is refused.
        QTest::newRow("across midnight") << with(PlanKind::Week, [](Plan& p) {
            p.begin = QTime(23, 0);
            p.end = QTime(1, 0);
        }) << kBadTimes << EditField::Times;
        // An end one second after begin (08:00:00 to 08:00:01) is accepted. The rule is strictly
        // end > begin, and equal times are refused, as the shared row shows.
        QTest::newRow("one second") << with(PlanKind::Day, [](Plan& p) { p.end = QTime(8, 0, 1); })
                                    << QString() << EditField::None;
        // An invalid (null) begin time is refused with the times message, not accepted.
        QTest::newRow("no begin time") << with(PlanKind::Day, [](Plan& p) { p.begin = QTime(); })
                                       << kBadTimes << EditField::Times;
        QTest::newRow("times before limits") << with(PlanKind::Day, [](Plan& p) {
            p.end = p.begin;
            p.unlimited = false;
        }) << kBadTimes << EditField::Times;
        // Equal limit dates are accepted. For limits the rule is begin <= end, unlike the strict
        // rule for times.
        QTest::newRow("equal limit dates") << with(PlanKind::Week, [](Plan& p) {
            p.unlimited = false;
            p.limitBegin = p.limitEnd = QDate(2024, 5, 1);
        }) << QString() << EditField::None;
        // validPlan leaves the limit dates null, so a plan turned limited without dates is
        // refused.
        QTest::newRow("limited without dates")
            << with(PlanKind::Month, [](Plan& p) { p.unlimited = false; }) << kBadLimits
            << EditField::Limits;
        // The limit dates here are reversed but unlimited is left as validPlan has it, and the
        // plan is accepted. So the limits are read only when the plan is limited.
        QTest::newRow("unlimited: limit dates not read") << with(PlanKind::Day, [](Plan& p) {
            p.limitBegin = QDate(2024, 5, 2);
            p.limitEnd = QDate(2024, 5, 1);
        }) << QString() << EditField::None;
    }
    void checkPlan() {
        QFETCH(Plan, plan);
        QFETCH(QString, message);
        QFETCH(EditField, field);
        // Check is called with no lists and no database, so it judges the plan's fields alone. ok
        // must be true exactly when the expected message is empty.
        const EditOutcome outcome = PlanEditing::Check(plan);
        QCOMPARE(outcome.ok, message.isEmpty());
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.field, field);
    }

    void checkHoliday_data() {
        QTest::addColumn<Holiday>("holiday");
        QTest::addColumn<QString>("message");
        QTest::addColumn<EditField>("field");
        // holidayRefused_data repeats these literals, so a change in the wording must be made in
        // both places.
        const QString noName = QStringLiteral("提示: 请填写节假日名称！");
        const QString badDates = QStringLiteral("提示: 【结束日期】不能小于【开始日期】！");
        QTest::newRow("valid") << validHoliday() << QString() << EditField::None;
        // A one-day period with end equal to begin is accepted, so the rule is end >= begin.
        QTest::newRow("one day") << withHoliday([](Holiday& h) { h.end = h.begin; }) << QString()
                                 << EditField::None;
        QTest::newRow("blank name")
            << withHoliday([](Holiday& h) { h.name = " "; }) << noName << EditField::Name;
        // With an empty name and reversed dates, the name message wins, so the name is checked
        // before the dates.
        QTest::newRow("name before dates") << withHoliday([](Holiday& h) {
            h.name.clear();
            h.end = QDate(2024, 4, 1);
        }) << noName << EditField::Name;
        QTest::newRow("end before begin")
            << withHoliday([](Holiday& h) { h.end = QDate(2024, 4, 30); }) << badDates
            << EditField::Dates;
        // A null end date is refused with the same dates message as a reversed period.
        QTest::newRow("no end date")
            << withHoliday([](Holiday& h) { h.end = QDate(); }) << badDates << EditField::Dates;
    }
    void checkHoliday() {
        QFETCH(Holiday, holiday);
        QFETCH(QString, message);
        QFETCH(EditField, field);
        const EditOutcome outcome = PlanEditing::Check(holiday);
        QCOMPARE(outcome.ok, message.isEmpty());
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.field, field);
    }

    // A refused add stores nothing, reloads no list and shows nothing: the text is the caller's.
    void addPlanRefused_data() {
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<QString>("message");
        QTest::addColumn<EditField>("field");
        addCheckRefusals();
        // addPlanRefused stores a plan of the row's kind under the row's name, so the stored plan
        // collides with validPlan's "Bell".
        QTest::newRow("name taken")
            << validPlan(PlanKind::Day) << QStringLiteral("提示: 此计划名称已存在: Bell")
            << EditField::Name;
        // The stored name is Bell's, and the expected text shows it with the single quote removed.
        QTest::newRow("name taken, quotes left out")
            << with(PlanKind::Once, [](Plan& p) { p.name = "Bell's"; })
            << QStringLiteral("提示: 此计划名称已存在: Bells") << EditField::Name;
    }
    void addPlanRefused() {
        QFETCH(Plan, plan);
        QFETCH(QString, message);
        QFETCH(EditField, field);
        DataFolderFixture f;
        // The stored plan of the kind whose name the "taken" rows use.
        QVERIFY(insertPlan(plan.kind, kDisabledText, plan.name.isEmpty() ? "Bell" : plan.name) > 0);
        const QStringList before = storedPlans(plan.kind);
        // The lists are never loaded here, so a row count of 0 afterwards shows that the refusal
        // reloaded nothing.
        PlanLists lists{TestDb()};
        const EditOutcome outcome =
            PlanEditing(lists, Actor::LocalWindow(), f.prompter.reporter).AddPlan(plan);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.field, field);
        QCOMPARE(storedPlans(plan.kind), before);
        QCOMPARE(lists.ForKind(plan.kind).RowCount(), 0);
        // The prompter records nothing: the refusal text goes back to the caller in the outcome
        // and is not shown.
        QVERIFY(f.prompter.all().isEmpty());
    }

    // A refused modification leaves the stored plan and the list as they were.
    void modifyPlanRefused_data() {
        QTest::addColumn<Plan>("plan");
        QTest::addColumn<QString>("message");
        QTest::addColumn<EditField>("field");
        addCheckRefusals();
    }
    void modifyPlanRefused() {
        QFETCH(Plan, plan);
        QFETCH(QString, message);
        QFETCH(EditField, field);
        DataFolderFixture f;
        // One stored plan is loaded into the list as its only row. "Later" is stored after the
        // load, so any reload would show two rows, and the count of 1 below shows there was none.
        const qint64 id = insertPlan(plan.kind, kEnabledText, "Stored");
        QVERIFY(id > 0);
        const QStringList before = storedPlans(plan.kind);
        PlanLists lists{TestDb()};
        QVERIFY(GetPlanList(lists.ForKind(plan.kind), plan.kind));
        QVERIFY(insertPlan(plan.kind, kEnabledText, "Later") > 0); // a reload would show it
        // The plan carries the stored row's ID, so the only reason for the refusal is the failed
        // check and not an unknown ID.
        plan.id = id;
        const EditOutcome outcome =
            PlanEditing(lists, Actor::LocalWindow(), f.prompter.reporter).ModifyPlan(plan);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.field, field);
        // Only the first stored row is compared, because "Later" was stored after the snapshot's
        // plan; that first row must be unchanged.
        QCOMPARE(storedPlans(plan.kind).constFirst(), before.constFirst());
        QCOMPARE(lists.ForKind(plan.kind).RowCount(), 1);
        QVERIFY(f.prompter.all().isEmpty());
    }

    // Adding stores the plan enabled and reloads its list; modifying keeps the status, takes a
    // name another plan has, and refuses an ID no stored row can have with an error of its own.
    void addThenModify() {
        DataFolderFixture f;
        // Lunch is stored first, so after the reload the added plan is row 1 of the week list.
        QVERIFY(insertPlan(PlanKind::Week, kEnabledText, "Lunch") > 0);
        PlanLists lists{TestDb()};
        PlanEditing editing(lists, Actor::LocalWindow(), f.prompter.reporter);
        Plan plan = with(PlanKind::Week, [](Plan& p) {
            p.name = "School's Out";
            // Disabled is passed in, but the expected stored row is enabled, so AddPlan sets the
            // status itself and does not read plan.status.
            p.status = Status::Disabled; // not what is stored
            p.unlimited = false;
            p.limitBegin = QDate(2024, 5, 1);
            p.limitEnd = QDate(2024, 5, 31);
        });
        const EditOutcome added = editing.AddPlan(plan);
        QVERIFY(added.ok);
        // The success text comes back in the outcome, and the prompter stays empty (checked
        // below). The path /m/a.mp3 does not exist in the data folder.
        QCOMPARE(added.message, QStringLiteral("提示: 添加成功！ 注意: 音乐文件不存在！"));
        QCOMPARE(added.field, EditField::None);
        QCOMPARE(storedPlans(PlanKind::Week),
                 (QStringList{"已启用|Lunch|每天|08:00:00|08:05:00|/m/a b.mp3|无限制|无限制",
                              "已启用|School's Out|周一、三|08:00:00|08:45:30|/m/a.mp3|2024-05-01|"
                              "2024-05-31"}));
        // Two rows show that AddPlan reloaded the week list, which also takes in Lunch, stored
        // before the list was ever loaded.
        QCOMPARE(lists.week.RowCount(), 2);

        // The plan is disabled before it is modified, so the stored disabled status below shows
        // that ModifyPlan keeps the status instead of writing plan.status.
        QVERIFY(editing.SetPlanStatus(PlanKind::Week, lists.week.At(1).id, Status::Disabled));
        plan = lists.week.At(1);
        // Lunch is already the name of row 0, and the modification still succeeds, so ModifyPlan
        // does not refuse a taken name the way AddPlan does. With unlimited set, both limits are
        // stored as unlimited even though plan still holds May dates.
        plan.name = "Lunch";
        plan.unlimited = true;
        const EditOutcome modified = editing.ModifyPlan(plan);
        QVERIFY(modified.ok);
        // The modify success text is worded differently from the add text and is likewise
        // returned, not shown.
        QCOMPARE(modified.message, QStringLiteral("修改成功！ 注意: 音乐文件不存在！"));
        QCOMPARE(storedPlans(PlanKind::Week).at(1),
                 QStringLiteral("已禁用|Lunch|周一、三|08:00:00|08:45:30|/m/a.mp3|无限制|无限制"));
        QCOMPARE(lists.week.At(1).name, QStringLiteral("Lunch"));
        QVERIFY(f.prompter.all().isEmpty());

        const QStringList before = storedPlans(PlanKind::Week);
        // No stored row can have ID -1. The refusal goes through the reporter as an error that
        // includes the ID, so the outcome message is empty and nothing is stored.
        plan.id = -1;
        const EditOutcome refused = editing.ModifyPlan(plan);
        QVERIFY(!refused.ok);
        QVERIFY(refused.message.isEmpty()); // shown already
        QCOMPARE(f.prompter.errors, QStringList{"记录ID无效: -1"});
        QCOMPARE(storedPlans(PlanKind::Week), before);
    }

    // A plan or period deleted meanwhile (by another window or program) is not modified and
    // the edit says so; a row of another kind with the same ID is left alone.
    void modifyOfADeletedRow() {
        // There is one stored Week plan, Lunch, and its listed copy is edited below.
        DataFolderFixture f;
        const qint64 lunch = insertPlan(PlanKind::Week, kEnabledText, "Lunch");
        QVERIFY(lunch > 0);
        PlanLists lists{TestDb()};
        PlanEditing editing(lists, Actor::LocalWindow(), f.prompter.reporter);
        QVERIFY(GetPlanList(lists.week, PlanKind::Week));
        Plan plan = lists.week.At(0);
        plan.name = "Renamed";
        plan.weekdays = WeekdayBit(1);
        // The ID belongs to a Week row, but the plan now says Month. The lookup is made within the
        // kind, so no row matches and the edit is refused as a deleted record, with the Week row
        // left unchanged.
        plan.kind = PlanKind::Month; // the same ID, another kind
        plan.monthDay = 5;
        const QStringList before = storedPlans(PlanKind::Week);
        EditOutcome outcome = editing.ModifyPlan(plan);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral("修改失败！此记录已被删除。"));
        QCOMPARE(storedPlans(PlanKind::Week), before);

        // DeletePlan reloads the week list, which is why its row count is 0 further down.
        // Modifying the deleted Week plan then gets the same deleted-record message.
        QVERIFY(editing.DeletePlan(PlanKind::Week, lunch));
        plan.kind = PlanKind::Week;
        outcome = editing.ModifyPlan(plan);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral("修改失败！此记录已被删除。"));
        QVERIFY(storedPlans(PlanKind::Week).isEmpty());
        QCOMPARE(lists.week.RowCount(), 0);

        // The fields are given in order: id, status, name, begin, end. Its id is 0 because
        // AddHoliday assigns the ID.
        Holiday holiday{0, Status::Enabled, "Spring", QDate(2024, 5, 1), QDate(2024, 5, 3)};
        QVERIFY(editing.AddHoliday(holiday).ok);
        // The new ID is read from the holiday list, which relies on AddHoliday having reloaded it.
        holiday.id = lists.holiday.At(0).id;
        QVERIFY(editing.DeleteHoliday(holiday.id));
        outcome = editing.ModifyHoliday(holiday);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, QStringLiteral("修改失败！此记录已被删除。"));
        // Both deleted-record refusals return their text and show no prompt.
        QVERIFY(f.prompter.all().isEmpty());
    }

    void holidayRefused_data() {
        QTest::addColumn<bool>("modify");
        QTest::addColumn<Holiday>("holiday");
        QTest::addColumn<QString>("message");
        QTest::addColumn<EditField>("field");
        // Each shared holiday refusal runs once for adding and once for modifying, with identical
        // texts and fields.
        for (bool modify : {false, true}) {
            const char* op = modify ? "modify" : "add";
            QTest::addRow("%s, empty name", op)
                << modify << withHoliday([](Holiday& h) { h.name.clear(); })
                << QStringLiteral("提示: 请填写节假日名称！") << EditField::Name;
            QTest::addRow("%s, end before begin", op)
                << modify << withHoliday([](Holiday& h) { h.end = QDate(2024, 4, 30); })
                << QStringLiteral("提示: 【结束日期】不能小于【开始日期】！") << EditField::Dates;
        }
        // Only adding checks for a taken name. The stored holiday is School's Out, and the message
        // shows the name without its quote; unlike the plan's name-taken text, it has no prefix.
        QTest::newRow("add, name taken")
            << false << withHoliday([](Holiday& h) { h.name = "School's Out"; })
            << QStringLiteral("此节假日名称已存在: Schools Out") << EditField::Name;
    }
    void holidayRefused() {
        QFETCH(bool, modify);
        QFETCH(Holiday, holiday);
        QFETCH(QString, message);
        QFETCH(EditField, field);
        DataFolderFixture f;
        // One stored holiday: the modify rows target its ID, and the add rows use ID 0.
        const qint64 id = insertHoliday("School's Out", kDisabledText, "2024-07-01", "2024-08-31");
        QVERIFY(id > 0);
        const QStringList before = storedHolidays();
        PlanLists lists{TestDb()};
        PlanEditing editing(lists, Actor::LocalWindow(), f.prompter.reporter);
        holiday.id = modify ? id : 0;
        const EditOutcome outcome =
            modify ? editing.ModifyHoliday(holiday) : editing.AddHoliday(holiday);
        QVERIFY(!outcome.ok);
        QCOMPARE(outcome.message, message);
        QCOMPARE(outcome.field, field);
        QCOMPARE(storedHolidays(), before);
        // The holiday list is never loaded here, so 0 rows shows that no refusal reloaded it.
        QCOMPARE(lists.holiday.RowCount(), 0);
        QVERIFY(f.prompter.all().isEmpty());
    }
};

// QTEST_MAIN supplies main() and the application object. The .moc include is needed because this
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestPlanEditing)
#include "tst_PlanEditing.moc"
