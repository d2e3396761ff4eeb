// What a date is (DayKindOn) and whether a plan rings on it (EvaluatePlan), over one small
// calendar of 2024 read from the stored texts: a make-up Sunday, an exam schedule over three
// days, a rule inside a holiday, a disabled rule, and the days on either side of each.

#include "TestDatabase.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/DayRules.h"

#include <QTest>

// Registers PlanOnDay with QMetaType so that QTest::addColumn<PlanOnDay> and QFETCH can carry it.
Q_DECLARE_METATYPE(PlanOnDay)

namespace {

// "kind|playDate[|schedule[|limitBegin|limitEnd[|status]]]", kind one of o d w m.
Plan planFrom(const QString& text) {
    // Builds a plan named 铃, 08:00:00 to 08:05:00, from a kind and a play date. Optional text
    // fields supply the schedule (2), limits (3, 4) and status (5). For
    // "d|每天|考试|2024-01-16|2024-01-16", the daily plan gets schedule 考试 and limits of that one day.
    const QStringList f = text.split(QLatin1Char('|'));
    static const QHash<QString, PlanKind> kinds = {{QStringLiteral("o"), PlanKind::Once},
                                                   {QStringLiteral("d"), PlanKind::Day},
                                                   {QStringLiteral("w"), PlanKind::Week},
                                                   {QStringLiteral("m"), PlanKind::Month}};
    Plan p;
    const bool known = PlanFromFields(
        {QStringLiteral("1"), KindText(kinds.value(f[0])), f.value(5, QStringLiteral("已启用")),
         QStringLiteral("铃"), f[1], QStringLiteral("08:00:00"), QStringLiteral("08:05:00"),
         QStringLiteral("/m/a.mp3"), f.value(3, UnlimitedText()), f.value(4, UnlimitedText())},
        &p);
    Q_ASSERT(known);
    // One-time plans keep no schedule; a text without field 2 gives an empty schedule text.
    if (p.kind != PlanKind::Once)
        p.schedule = ScheduleFromText(f.value(2));
    return p;
}

// The calendar, in list order. Rules: "status|name|kind|begin|end|weekday|schedule".
void fillCalendar(PlanLists& lists) {
    // Holiday texts are read as "id|status|name|begin|end"; Assign replaces whatever the lists
    // held before.
    const QStringList holidays = {"1|已启用|国庆|2024-10-01|2024-10-07",
                                  "2|已禁用|取消的假|2024-03-01|2024-03-01"};
    std::vector<Holiday> h;
    for (const QString& text : holidays)
        h.push_back(HolidayFromFields(text.split(QLatin1Char('|'))));
    lists.holiday.Assign(std::move(h));

    // List order matters: where two rules cover a date, the earlier one holds, as rule 2 does over
    // rule 3 on 01-17.
    const QStringList rules = {
        "1|已启用|国庆调休|调休上班|2024-09-29|2024-09-29|周一|",
        "2|已启用|期末考试|特殊作息|2024-01-15|2024-01-17||考试",
        // Overlaps the last exam day: the rule before it in the list holds there.
        "3|已启用|补考|特殊作息|2024-01-17|2024-01-19||半天",
        "4|已启用|国庆补课|特殊作息|2024-10-05|2024-10-06||半天",
        "5|已禁用|取消的调休|调休上班|2024-10-12|2024-10-12|周一|",
        // A make-up Sunday with an exam schedule.
        "6|已启用|春节调休|调休上班|2024-02-04|2024-02-04|周五|",
        "7|已启用|开学考|特殊作息|2024-02-04|2024-02-04||考试",
        // Dates that did not read: never in force.
        "8|已启用|坏日期|调休上班|2024-13-01|2024-03-09|周一|",
    };
    std::vector<DayRule> r;
    for (const QString& text : rules) {
        DayRule rule;
        // Each text must be accepted, even rule 8, whose begin date does not read.
        QVERIFY(DayRuleFromFields(text.split(QLatin1Char('|')), &rule));
        r.push_back(rule);
    }
    lists.rules.Assign(std::move(r));
}

} // namespace

class TestDayRules : public QObject {
    Q_OBJECT

private slots:
    void evaluate_data() {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<PlanOnDay>("expected");
        // Adds one data row holding the plan text, the date and the expected outcome.
        const auto row = [](const char* name, const char* plan, const QDate& date, PlanOnDay e) {
            QTest::newRow(name) << QString::fromUtf8(plan) << date << e;
        };
        using P = PlanOnDay;
        const QDate makeUp(2024, 9, 29); // a Sunday, run as Monday
        // 2024-09-29, a Sunday, is run as Monday. Monday plans ring, plans only on the real Sunday
        // are held by the rule, and a plan on both days rings.
        row("make-up: weekly Monday rings", "w|周一", makeUp, P::Rings);
        row("make-up: weekly Sunday held", "w|周日", makeUp, P::HeldByRule);
        row("make-up: weekly Monday and Sunday rings", "w|周一、日", makeUp, P::Rings);
        row("make-up: weekly Tuesday silent", "w|周二", makeUp, P::NotThisDay);
        // Being due on the weekday is not enough: a plan of a schedule not in force is NotThisDay.
        row("make-up: weekly Monday of another schedule", "w|周一|考试", makeUp, P::NotThisDay);
        row("make-up: daily rings", "d|每天", makeUp, P::Rings);
        // Monthly plans go by the real date, the 29th, not by the weekday the day is run as.
        row("make-up: monthly on the date rings", "m|每月 29 号", makeUp, P::Rings);
        row("make-up: monthly on another day", "m|每月 30 号", makeUp, P::NotThisDay);
        row("make-up: one-time rings", "o|2024-09-29", makeUp, P::Rings);
        row("make-up: disabled plan", "d|每天||无限制|无限制|已禁用", makeUp, P::NotEnabled);
        // Limits come before the rule: both plans limited from 09-30 are OutsideLimit, neither
        // ringing nor held. A limit ending on 09-29 is inclusive and rings.
        row("make-up: Monday plan whose limits begin the day after",
            "w|周一||2024-09-30|2024-12-31", makeUp, P::OutsideLimit);
        row("make-up: Sunday plan whose limits leave the day out", "w|周日||2024-09-30|2024-12-31",
            makeUp, P::OutsideLimit);
        row("make-up: Monday plan whose limits end on the day", "w|周一||2024-09-01|2024-09-29",
            makeUp, P::Rings);
        // The rule covers 09-29 only, so the days on either side keep their own weekdays.
        row("day before make-up: Saturday as itself", "w|周六", makeUp.addDays(-1), P::Rings);
        row("day before make-up: Monday plan silent", "w|周一", makeUp.addDays(-1), P::NotThisDay);
        row("day after make-up: Monday as itself", "w|周一", makeUp.addDays(1), P::Rings);
        row("day after make-up: Sunday plan silent", "w|周日", makeUp.addDays(1), P::NotThisDay);

        const QDate exam(2024, 1, 15), exam2(2024, 1, 16), exam3(2024, 1, 17);
        // From 01-15 to 01-17 the exam schedule is in force: its plans ring on all three days by
        // their own weekday or date.
        row("exam first day: its daily plan", "d|每天|考试", exam, P::Rings);
        row("exam last day: its daily plan", "d|每天|考试", exam3, P::Rings);
        row("exam: its weekly plan on the weekday", "w|周二|考试", exam2, P::Rings);
        row("exam: its weekly plan on another weekday", "w|周三|考试", exam2, P::NotThisDay);
        row("exam: its monthly plan", "m|每月 16 号|考试", exam2, P::Rings);
        // Regular plans that would ring are held by the rule. A regular weekly plan not due on
        // that weekday stays NotThisDay.
        row("exam: regular daily held", "d|每天", exam2, P::HeldByRule);
        row("exam: regular weekly held on its weekday", "w|周二", exam2, P::HeldByRule);
        row("exam: regular weekly on another weekday", "w|周三", exam2, P::NotThisDay);
        row("exam: regular monthly held", "m|每月 16 号", exam2, P::HeldByRule);
        row("exam: other schedule silent", "d|每天|半天", exam2, P::NotThisDay);
        row("exam: one-time rings", "o|2024-01-16", exam2, P::Rings);
        // A plan of the schedule in force, outside its own limits, is OutsideLimit.
        row("exam: its plan before its limits", "d|每天|考试|2024-01-16|2024-01-16", exam,
            P::OutsideLimit);
        row("exam: its plan inside its limits", "d|每天|考试|2024-01-16|2024-01-16", exam2,
            P::Rings);
        row("day before exam: regular rings", "d|每天", exam.addDays(-1), P::Rings);
        row("day before exam: exam plan silent", "d|每天|考试", exam.addDays(-1), P::NotThisDay);
        // On 01-17 rules 2 and 3 both apply. Rule 2 comes first, so 考试 is in force and the
        // half-day plan is silent. On 01-18 rule 3 alone makes it ring, and after 01-19 neither
        // rule applies.
        row("overlap: first rule in the list holds", "d|每天|半天", exam3, P::NotThisDay);
        row("day after exam: the next rule's schedule", "d|每天|半天", exam3.addDays(1), P::Rings);
        row("day after exam: exam plan silent", "d|每天|考试", exam3.addDays(1), P::NotThisDay);
        row("after both rules: regular rings", "d|每天", QDate(2024, 1, 20), P::Rings);
        row("after both rules: half-day silent", "d|每天|半天", QDate(2024, 1, 20), P::NotThisDay);

        const QDate inHoliday(2024, 10, 5);
        // The holiday 10-01 to 10-07 outweighs rule 4 on 10-05: recurring plans of either schedule
        // get Holiday, while one-time plans still ring.
        row("rule inside holiday: its plan", "d|每天|半天", inHoliday, P::Holiday);
        row("rule inside holiday: regular plan", "d|每天", inHoliday, P::Holiday);
        row("rule inside holiday: weekly on the weekday", "w|周六", inHoliday, P::Holiday);
        row("rule inside holiday: one-time rings", "o|2024-10-05", inHoliday, P::Rings);
        // On 10-04 the holiday has no rule beside it, so a half-day plan is NotThisDay rather than
        // Holiday.
        row("holiday without rule: half-day plan", "d|每天|半天", QDate(2024, 10, 4),
            P::NotThisDay);
        // Limits are judged before the holiday: a plan limited to November is OutsideLimit on
        // 10-05.
        row("holiday: plan outside its limits", "d|每天||2024-11-01|2024-11-30", inHoliday,
            P::OutsideLimit);
        row("day before holiday", "d|每天", QDate(2024, 9, 30), P::Rings);
        row("day after holiday", "d|每天", QDate(2024, 10, 8), P::Rings);

        const QDate disabled(2024, 10, 12); // a Saturday
        // The disabled make-up rule leaves 10-12 a Saturday.
        row("disabled rule: Monday plan silent", "w|周一", disabled, P::NotThisDay);
        row("disabled rule: Saturday plan rings", "w|周六", disabled, P::Rings);
        row("disabled holiday: regular rings", "d|每天", QDate(2024, 3, 1), P::Rings);
        // Rule 8's begin date did not read, so 03-09, a Saturday up to its end date, stays
        // regular.
        row("unreadable rule dates: Saturday plan rings", "w|周六", QDate(2024, 3, 9), P::Rings);

        const QDate both(2024, 2, 4); // a Sunday, run as Friday, exam schedule
        // On 02-04, a Sunday run as Friday with the exam schedule, exam plans go by Friday.
        // Regular plans are held whether set for Friday or for the real Sunday; a regular plan for
        // another weekday is NotThisDay.
        row("make-up with exam: exam plan on the weekday run as", "w|周五|考试", both, P::Rings);
        row("make-up with exam: exam plan on the real weekday", "w|周日|考试", both, P::NotThisDay);
        row("make-up with exam: regular plan on the weekday run as", "w|周五", both, P::HeldByRule);
        row("make-up with exam: regular plan on another weekday", "w|周三", both, P::NotThisDay);
        row("make-up with exam: regular plan on the real weekday", "w|周日", both, P::HeldByRule);
        row("make-up with exam: regular daily held", "d|每天", both, P::HeldByRule);
    }

    void evaluate() {
        QFETCH(QString, plan);
        QFETCH(QDate, date);
        QFETCH(PlanOnDay, expected);
        PlanLists lists{TestDb()};
        fillCalendar(lists);
        // The day is computed once and given to both checks. RingsOn must be true exactly when
        // EvaluatePlan says Rings.
        const DayKind day = DayKindOn(lists, date);
        QCOMPARE(day.date, date);
        QCOMPARE(EvaluatePlan(planFrom(plan), day), expected);
        QCOMPARE(RingsOn(planFrom(plan), day), expected == PlanOnDay::Rings);
    }

    // What each date is, as the preview's header and the status line show it.
    void dayKinds_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("weekday");
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QString>("text");
        // weekday is the weekday the date is run as, 1 for Monday through 7 for Sunday; the
        // make-up 09-29 therefore gives 1.
        QTest::newRow("regular") << QDate(2024, 9, 28) << 6 << ""
                                 << "常规";
        QTest::newRow("make-up") << QDate(2024, 9, 29) << 1 << ""
                                 << "调休上班（国庆调休），按周一上课";
        QTest::newRow("exam") << QDate(2024, 1, 16) << 2 << "考试"
                              << "特殊作息（期末考试）：考试";
        // On 01-17 the earlier rule's name and schedule show; on 01-18 only the later rule's do.
        QTest::newRow("overlap: the first rule") << QDate(2024, 1, 17) << 3 << "考试"
                                                 << "特殊作息（期末考试）：考试";
        QTest::newRow("overlap: the second rule alone") << QDate(2024, 1, 18) << 4 << "半天"
                                                        << "特殊作息（补考）：半天";
        QTest::newRow("holiday") << QDate(2024, 10, 1) << 2 << ""
                                 << "节假日：国庆";
        // The holiday text comes first and says it takes priority, yet hasRule is still true
        // because a rule covers the date.
        QTest::newRow("rule inside holiday")
            << QDate(2024, 10, 5) << 6 << "半天"
            << "节假日：国庆；特殊作息（国庆补课）：半天，节假日优先";
        QTest::newRow("disabled rule") << QDate(2024, 10, 12) << 6 << ""
                                       << "常规";
        QTest::newRow("make-up and exam")
            << QDate(2024, 2, 4) << 5 << "考试"
            << "调休上班（春节调休），按周五上课；特殊作息（开学考）：考试";
    }

    void dayKinds() {
        QFETCH(QDate, date);
        QFETCH(int, weekday);
        QFETCH(QString, schedule);
        QFETCH(QString, text);
        PlanLists lists{TestDb()};
        fillCalendar(lists);
        const DayKind day = DayKindOn(lists, date);
        QCOMPARE(day.weekday(), weekday);
        QCOMPARE(day.schedule(), schedule);
        QCOMPARE(DayKindText(day), text);
        // hasRule is true exactly when the text names either rule kind.
        QCOMPARE(day.hasRule(), text.contains(QStringLiteral("调休上班")) ||
                                    text.contains(QStringLiteral("特殊作息")));
    }
};

QTEST_GUILESS_MAIN(TestDayRules)
#include "tst_DayRules.moc"
