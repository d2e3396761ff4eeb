// The next-plan strip and the 计划预览 window over small lists, through the real event loop.

#include "FakeClock.h"
#include "TestDatabase.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "ui/NextPlanPanel.h"
#include "ui/ufrmPreview.h"

#include <QDateEdit>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>

namespace {

// A plan as stored: its play date is read from the stored text.
void addPlan(PlanLists& lists, PlanKind kind, const QString& name, const QString& playDate,
             const QString& begin, const QString& end, const QString& music) {
    // The plan goes into the table for its kind, and its id is 100 plus the rows already in that
    // table. Each kind counts on its own: in previewWindow the Once plan 早操 takes 100 in its
    // table, and 晨读, the first Day plan, also gets 100.
    PlanTable& list = lists.ForKind(kind);
    Plan plan;
    // The fields are given as text in stored column order and parsed by PlanFromFields, so the
    // play date goes through the same parsing as a stored plan. If the fields are refused, QVERIFY
    // records the failure and leaves the helper before anything is appended.
    QVERIFY(PlanFromFields({QString::number(100 + list.RowCount()), KindText(kind),
                            StatusText(Status::Enabled), name, playDate, begin, end, music,
                            UnlimitedText(), UnlimitedText()},
                           &plan));
    // Appending to a list that a panel or window is already built over is the change that the
    // later QTRY checks wait to see shown.
    list.Append(plan);
}

void addHoliday(PlanLists& lists, const QString& name, const QDate& day) {
    // A holiday of one day: the same day is its start and its end, and its id is left at 0.
    lists.holiday.Append(Holiday{0, Status::Enabled, name, day, day});
}

void addRule(PlanLists& lists, DayRuleKind kind, const QString& name, const QDate& day, int weekday,
             const QString& schedule = {}) {
    // Rules are numbered from 1 in the order they are entered and cover a single day. In the tests
    // below, weekday 1 shows as 按周一上课, meaning the day follows Monday's plans. The schedule text
    // is used only by SpecialSchedule rules.
    lists.rules.Append(DayRule{lists.rules.RowCount() + 1, Status::Enabled, name, kind, day, day,
                               weekday, schedule});
}

// Every file lasts a minute except the one named missing.
qint64 minuteLong(const QString& path, QString* error) {
    // Any path containing "missing" reports kMusicFileMissing and fills in the error, so a
    // non-null error pointer is needed for such paths. This is what gives 广播 its 文件缺失 status in
    // previewWindow.
    if (path.contains(QStringLiteral("missing"))) {
        *error = QStringLiteral("no such file");
        return kMusicFileMissing;
    }
    // Every other file lasts 60000 ms.
    return 60000;
}

// The shared day for the tests that do not depend on a weekday.
const QDate kDay(2024, 5, 1);

} // namespace

// Each slot builds its own lists over TestDb, its own fake clock and the minuteLong length probe,
// so no state carries over from one test to the next.
class TestUfrmPreview : public QObject {
    Q_OBJECT

private slots:
    // The clock starts one minute before the daily plan's 08:00:00 start, so the count-down begins
    // at 00:01:00.
    void nextPlanPanel() {
        PlanLists lists{TestDb()};
        FakeClock clock(QDateTime(kDay, QTime(7, 59, 0)));
        addPlan(lists, PlanKind::Day, QStringLiteral("晨读"), QStringLiteral("每天"),
                QStringLiteral("08:00:00"), QStringLiteral("08:30:00"), QStringLiteral("/m/a.mp3"));
        NextPlanPanel panel(lists, clock, minuteLong);
        panel.show();
        auto* plan = panel.findChild<QLabel*>(QStringLiteral("lblNextPlan"));
        auto* countDown = panel.findChild<QLabel*>(QStringLiteral("lblNextCountDown"));
        auto* holiday = panel.findChild<QLabel*>(QStringLiteral("lblHoliday"));
        QVERIFY(plan && countDown && holiday);
        QCOMPARE(plan->text(), QStringLiteral("08:00:00  晨读  【每天定时播放】"));
        QCOMPARE(countDown->text(), QStringLiteral("还有 00:01:00"));
        QVERIFY(holiday->isHidden());

        // The count-down follows the clock by its own timer.
        clock.advance(1000);
        // Advancing the fake clock does not redraw anything by itself. The panel's own timer has
        // to tick, which is why the wait is up to 2.5 s. At 07:59:01 there are 59 s left.
        QTRY_COMPARE_WITH_TIMEOUT(countDown->text(), QStringLiteral("还有 00:00:59"), 2500);

        // A holiday entered for today: nothing recurring is left, and the strip says why.
        addHoliday(lists, QStringLiteral("劳动节"), QDate(2024, 5, 1));
        // The panel reacts to the list change through the event loop, so QTRY waits for it instead
        // of checking at once.
        QTRY_COMPARE(plan->text(), QStringLiteral("今天没有待播放的计划"));
        QVERIFY(countDown->isHidden());
        QVERIFY(!holiday->isHidden());
        QCOMPARE(holiday->text(),
                 QStringLiteral("今天是节假日“劳动节”：每天/每周/每月计划今日不播放"));
    }

    // Today's rule is named where the holiday is; under a holiday, the rule gives way.
    void nextPlanPanelRule() {
        PlanLists lists{TestDb()};
        const QDate sunday(2024, 9, 29);
        FakeClock clock(QDateTime(sunday, QTime(7, 0, 0)));
        addPlan(lists, PlanKind::Week, QStringLiteral("周日铃"), QStringLiteral("周日"),
                QStringLiteral("08:00:00"), QStringLiteral("08:30:00"), QStringLiteral("/m/a.mp3"));
        addPlan(lists, PlanKind::Week, QStringLiteral("周一铃"), QStringLiteral("周一"),
                QStringLiteral("09:00:00"), QStringLiteral("09:30:00"), QStringLiteral("/m/b.mp3"));
        NextPlanPanel panel(lists, clock, minuteLong);
        panel.resize(1200, 80);
        panel.show();
        auto* plan = panel.findChild<QLabel*>(QStringLiteral("lblNextPlan"));
        auto* notice = panel.findChild<QLabel*>(QStringLiteral("lblHoliday"));
        QCOMPARE(plan->text(), QStringLiteral("08:00:00  周日铃  【每周定时播放】"));
        QVERIFY(notice->isHidden());

        // A make-up workday on this Sunday with weekday 1: the day runs Monday's weekly plans, so
        // 周日铃 gives way and the next plan becomes 周一铃 at 09:00:00.
        addRule(lists, DayRuleKind::MakeUpWorkday, QStringLiteral("国庆调休"), sunday, 1);
        QTRY_COMPARE(plan->text(), QStringLiteral("09:00:00  周一铃  【每周定时播放】"));
        QVERIFY(!notice->isHidden());
        QCOMPARE(notice->text(), QStringLiteral("今天调休上班（国庆调休），按周一上课"));

        // A holiday on the same day outweighs the rule. No recurring plan is left, and the notice
        // names both the holiday and the rule, with the holiday first.
        addHoliday(lists, QStringLiteral("国庆"), sunday);
        QTRY_COMPARE(plan->text(), QStringLiteral("今天没有待播放的计划"));
        QCOMPARE(notice->text(), QStringLiteral("今天是节假日“国庆”：每天/每周/每月计划今日不播放；"
                                                "调休上班（国庆调休），按周一上课，节假日优先"));
    }

    // The header names what the day is; plans a rule holds back are listed greyed with the
    // rule's name; a rule entered while the window is open shows at once.
    void previewWindowRule() {
        PlanLists lists{TestDb()};
        const QDate sunday(2024, 9, 29);
        FakeClock clock(QDateTime(sunday, QTime(6, 0, 0)));
        addPlan(lists, PlanKind::Week, QStringLiteral("周日铃"), QStringLiteral("周日"),
                QStringLiteral("08:00:00"), QStringLiteral("08:30:00"), QStringLiteral("/m/a.mp3"));
        addPlan(lists, PlanKind::Week, QStringLiteral("周一铃"), QStringLiteral("周一"),
                QStringLiteral("09:00:00"), QStringLiteral("09:30:00"), QStringLiteral("/m/b.mp3"));
        // No editor callback is given here, because this test never double-clicks a row.
        TfrmPreview preview(lists, clock, minuteLong, {});
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        auto* rows = preview.findChild<QTreeWidget*>(QStringLiteral("vstPreview"));
        auto* kind = preview.findChild<QLabel*>(QStringLiteral("lblDayKind"));
        QVERIFY(rows && kind);
        QCOMPARE(kind->text(), QStringLiteral("当天：常规"));
        // At 06:00 on a plain Sunday only 周日铃 matches, so the Monday plan is not listed at all.
        QCOMPARE(rows->topLevelItemCount(), 1);

        addRule(lists, DayRuleKind::MakeUpWorkday, QStringLiteral("国庆调休"), sunday, 1);
        QTRY_COMPARE(kind->text(), QStringLiteral("当天：调休上班（国庆调休），按周一上课"));
        // Under the rule both weekly plans are listed. The held-back Sunday plan comes first,
        // greyed, with its time dashed and column 7 naming the rule. The Monday plan keeps its
        // real time in column 0.
        QCOMPARE(rows->topLevelItemCount(), 2);
        QCOMPARE(rows->topLevelItem(0)->text(5), QStringLiteral("周日铃"));
        QCOMPARE(rows->topLevelItem(0)->text(7), QStringLiteral("规则停播(国庆调休)"));
        QCOMPARE(rows->topLevelItem(0)->text(0), QStringLiteral("--:--:--"));
        QCOMPARE(rows->topLevelItem(0)->foreground(0).color(), QColor(150, 150, 150));
        QCOMPARE(rows->topLevelItem(1)->text(5), QStringLiteral("周一铃"));
        QCOMPARE(rows->topLevelItem(1)->text(0), QStringLiteral("09:00:00"));

        // An exam schedule on the same day: both rules named, the regular plans held by it.
        addRule(lists, DayRuleKind::SpecialSchedule, QStringLiteral("期末考试"), sunday, 1,
                QStringLiteral("考试"));
        QTRY_COMPARE(kind->text(), QStringLiteral("当天：调休上班（国庆调休），按周一上课；"
                                                  "特殊作息（期末考试）：考试"));
        // The special schedule also holds back the Monday plan that the make-up rule had let
        // through, and names itself in its status.
        QCOMPARE(rows->topLevelItem(1)->text(7), QStringLiteral("规则停播(期末考试)"));
    }

    void previewWindow() {
        PlanLists lists{TestDb()};
        FakeClock clock(QDateTime(kDay, QTime(6, 0, 0)));
        addPlan(lists, PlanKind::Once, QStringLiteral("早操"), QStringLiteral("2024-05-02"),
                QStringLiteral("07:00:00"), QStringLiteral("07:30:00"), QStringLiteral("/m/a.mp3"));
        addPlan(lists, PlanKind::Day, QStringLiteral("晨读"), QStringLiteral("每天"),
                QStringLiteral("07:00:00"), QStringLiteral("07:30:00"), QStringLiteral("/m/b.mp3"));
        addPlan(lists, PlanKind::Day, QStringLiteral("广播"), QStringLiteral("每天"),
                QStringLiteral("12:00:00"), QStringLiteral("12:30:00"),
                QStringLiteral("/m/missing.mp3"));
        // A weekly plan given only "周" has no weekday chosen. It never plays, so it goes to
        // vstNeverPlay instead of the day's rows.
        addPlan(lists, PlanKind::Week, QStringLiteral("社团"), QStringLiteral("周"),
                QStringLiteral("15:00:00"), QStringLiteral("15:30:00"), QStringLiteral("/m/c.mp3"));
        // The holiday falls on the day after kDay, which is also the date of the Once plan.
        addHoliday(lists, QStringLiteral("调休"), QDate(2024, 5, 2));
        QList<Plan> opened;
        TfrmPreview preview(lists, clock, minuteLong,
                            [&opened](const Plan& plan) { opened << plan; });
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        auto* rows = preview.findChild<QTreeWidget*>(QStringLiteral("vstPreview"));
        auto* never = preview.findChild<QTreeWidget*>(QStringLiteral("vstNeverPlay"));
        auto* date = preview.findChild<QDateEdit*>(QStringLiteral("deDate"));
        QVERIFY(rows && never && date);
        QCOMPARE(date->date(), kDay);

        auto texts = [rows](int column) {
            QStringList out;
            for (int i = 0; i < rows->topLevelItemCount(); ++i)
                out << rows->topLevelItem(i)->text(column);
            return out;
        };
        // On kDay the Once plan is not due, so only the two daily plans are listed in time order.
        // 广播's file is missing, so it shows 文件缺失 and the healthy row shows an empty status.
        QCOMPARE(texts(5), (QStringList{"晨读", "广播"}));
        QCOMPARE(texts(7), (QStringList{"", "文件缺失"}));
        QCOMPARE(never->topLevelItemCount(), 1);
        QCOMPARE(never->topLevelItem(0)->text(5), QStringLiteral("没有选择星期"));

        // The next day is a holiday: the daily plans are greyed with its name.
        date->setDate(kDay.addDays(1));
        // On the holiday the Once plan at 07:00:00 still plays, while both daily plans are greyed,
        // dashed and marked with the holiday's name.
        QCOMPARE(texts(5), (QStringList{"早操", "晨读", "广播"}));
        QCOMPARE(texts(7), (QStringList{"", "节假日停播(调休)", "节假日停播(调休)"}));
        QCOMPARE(texts(0), (QStringList{"07:00:00", "--:--:--", "--:--:--"}));
        QCOMPARE(rows->topLevelItem(1)->foreground(0).color(), QColor(150, 150, 150));

        // A list change shows at once.
        addPlan(lists, PlanKind::Once, QStringLiteral("晚会"), QStringLiteral("2024-05-02"),
                QStringLiteral("19:00:00"), QStringLiteral("19:30:00"), QStringLiteral("/m/d.mp3"));
        // The new Once plan for the shown date adds a fourth row without reopening the window.
        QTRY_COMPARE(rows->topLevelItemCount(), 4);

        // A double click opens the editor of that row's plan.
        const QRect rect = rows->visualItemRect(rows->topLevelItem(1));
        // The row is selected with a single click first, then double-clicked. The callback must
        // get row 1's plan (晨读, the first Day plan, id 100) exactly once.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(rows->viewport(), Qt::LeftButton, {}, rect.center());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().name, QStringLiteral("晨读"));
        QCOMPARE(opened.first().id, 100);
        QCOMPARE(opened.first().kind, PlanKind::Day);
    }
};

QTEST_MAIN(TestUfrmPreview)
#include "tst_ufrmPreview.moc"
