// The schedule (作息方案) of recurring plans: chosen in the editors, stored with the plan, shown in
// the lists, and the filter above the lists that keeps commands on the plan of their row.

#include "CalendarFixture.h"
#include "TestDatabase.h"
#include "core/model/uPlanData.h"
#include "ui/PlanListMenus.h"
#include "ui/ScheduleFilter.h"
#include "ui/ufrmEditDay.h"
#include "ui/ufrmEditMonth.h"
#include "ui/ufrmEditOnce.h"
#include "ui/ufrmEditWeek.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace {

QString storedSchedule(qint64 id) {
    return QueryTable("select Schedule from tb_Plan where ID =?", {id}).FieldAsString("Schedule");
}

QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

} // namespace

class TestScheduleChoice : public QObject {
    Q_OBJECT

private slots:
    void storedAndShown_data() {
        QTest::addColumn<int>("planKind");
        QTest::newRow("daily") << static_cast<int>(PlanKind::Day);
        QTest::newRow("weekly") << static_cast<int>(PlanKind::Week);
        QTest::newRow("monthly") << static_cast<int>(PlanKind::Month);
    }
    // A recurring plan added with a new schedule keeps it: stored, listed, shown again by "修改";
    // changed back to "常规" it is a regular plan again.
    void storedAndShown() {
        QFETCH(int, planKind);
        const auto kind = static_cast<PlanKind>(planKind);
        MainWindowFixture f;
        QVERIFY(storeRule("期末", DayRuleKind::SpecialSchedule, QDate(2026, 12, 1),
                          QDate(2026, 12, 2), 1, "半天") > 0);
        TfrmMain& w = f.open();
        PlanListMenus* menus = w.planListMenus();
        menus->RunPlanCommand(kind, PlanListMenus::Command::Add);
        TfrmEditMaster* editor =
            kind == PlanKind::Day    ? static_cast<TfrmEditMaster*>(menus->frmEditDay())
            : kind == PlanKind::Week ? static_cast<TfrmEditMaster*>(menus->frmEditWeek())
                                     : static_cast<TfrmEditMaster*>(menus->frmEditMonth());
        QVERIFY(editor && editor->isVisible());
        auto* schedule = child<QComboBox>(editor, "cbbSchedule");
        QVERIFY(schedule->isVisible());
        QVERIFY(schedule->isEditable());
        QCOMPARE(child<QLabel>(editor, "lblSchedule")->text(), QStringLiteral("作息方案:"));
        // "常规" first, then the schedules in use (here one of a rule).
        QCOMPARE(itemsOf(schedule), (QStringList{"常规", "半天"}));
        QCOMPARE(schedule->currentText(), QStringLiteral("常规"));

        child<QLineEdit>(editor, "edtPlanName")->setText("考试铃");
        child<QLineEdit>(editor, "edtMusicUrl")->setText("/m/bell.mp3");
        if (kind == PlanKind::Week)
            child<QCheckBox>(editor, "chk2")->setChecked(true);
        setTime(editor, "cbbEnd", "00:05:00");
        schedule->setEditText(QStringLiteral(" 考试 "));
        editor->okButton()->click();
        QVERIFY2(message(editor).startsWith(QStringLiteral("提示: 添加成功！")),
                 qPrintable(message(editor)));
        editor->close();

        PlanTable& list = w.lists().ForKind(kind);
        QCOMPARE(list.RowCount(), 1);
        const qint64 id = list.At(0).id;
        QCOMPARE(storedSchedule(id), QStringLiteral("考试"));
        QCOMPARE(list.At(0).schedule, QStringLiteral("考试"));
        QCOMPARE(list.GetCell(kPlanCellSchedule, 0), QStringLiteral("考试"));
        const char* viewName = kind == PlanKind::Day    ? "vstDay"
                               : kind == PlanKind::Week ? "vstWeek"
                                                        : "vstMonth";
        QVERIFY(!f.view(viewName)->isColumnHidden(kPlanCellSchedule));
        QVERIFY(f.view(viewName)->columnWidth(kPlanCellSchedule) >= 100);

        menus->EditPlan(kind, id);
        QCOMPARE(schedule->currentText(), QStringLiteral("考试"));
        QCOMPARE(itemsOf(schedule), (QStringList{"常规", "半天", "考试"}));
        schedule->setCurrentIndex(0);
        editor->okButton()->click();
        QVERIFY(!editor->isVisible());
        QCOMPARE(list.At(0).schedule, QString());
        QCOMPARE(list.GetCell(kPlanCellSchedule, 0), QStringLiteral("常规"));
        QVERIFY(storedSchedule(id).isEmpty());
        QVERIFY2(f.prompter.errors.isEmpty(), qPrintable(f.prompter.errors.join('\n')));
    }

    // One-time plans have no schedule: the choice is not shown and nothing is stored.
    void oneTimePlansHaveNone() {
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditOnce e(lists, f.prompter.reporter);
        e.setMode(EditMode::Add);
        e.show();
        QVERIFY(!child<QComboBox>(&e, "cbbSchedule")->isVisible());
        QVERIFY(!child<QLabel>(&e, "lblSchedule")->isVisible());
        child<QComboBox>(&e, "cbbSchedule")->setEditText(QStringLiteral("考试"));
        QCOMPARE(e.ContentPlan().schedule, QString());
    }

    // With "考试" chosen only its recurring plans are listed; a command on a listed row acts on
    // that row's plan, and a focused row the filter hides is let go.
    void filterKeepsCommandsOnTheirPlan() {
        MainWindowFixture f;
        const qint64 regular = storePlan(PlanKind::Day, "早操");
        const qint64 examA = storePlan(PlanKind::Day, "考试预备", "考试");
        const qint64 examB = storePlan(PlanKind::Day, "考试开始", "考试");
        const qint64 weekly = storePlan(PlanKind::Week, "周会", "考试");
        const qint64 half = storePlan(PlanKind::Week, "午休", "半天");
        const qint64 once = storePlan(PlanKind::Once, "讲座");
        QVERIFY(regular > 0 && examA > 0 && examB > 0 && weekly > 0 && half > 0 && once > 0);
        TfrmMain& w = f.open();
        PlanLists& lists = w.lists();
        auto* filter = w.findChild<ScheduleFilter*>();
        QVERIFY(filter);
        QComboBox* combo = filter->combo();
        QCOMPARE(itemsOf(combo), (QStringList{"全部", "常规", "半天", "考试"}));

        GridTreeView* day = f.view("vstDay");
        f.focusId("vstDay", lists.day, regular);
        combo->setCurrentIndex(combo->findText("考试"));
        QCOMPARE(day->focusedRow(), -1);
        auto hidden = [](GridTreeView* v, const PlanTable& list, qint64 id) {
            return v->isRowHidden(list.RowOfId(id), QModelIndex());
        };
        QVERIFY(hidden(day, lists.day, regular));
        QVERIFY(!hidden(day, lists.day, examA) && !hidden(day, lists.day, examB));
        QVERIFY(!hidden(f.view("vstWeek"), lists.week, weekly));
        QVERIFY(hidden(f.view("vstWeek"), lists.week, half));
        QVERIFY(!hidden(f.view("vstOnce"), lists.once, once)); // not filtered

        f.focusId("vstDay", lists.day, examB);
        f.trigger("pmDay", "mniDisableDay");
        QCOMPARE(lists.day.At(lists.day.RowOfId(examB)).status, Status::Disabled);
        QCOMPARE(lists.day.At(lists.day.RowOfId(examA)).status, Status::Enabled);
        QCOMPARE(lists.day.At(lists.day.RowOfId(regular)).status, Status::Enabled);
        // The reload after the command is filtered again.
        QVERIFY(hidden(day, lists.day, regular));

        // "常规" lists the plans without a schedule; "全部" every plan.
        combo->setCurrentIndex(combo->findText("常规"));
        QVERIFY(!hidden(day, lists.day, regular));
        QVERIFY(hidden(day, lists.day, examA));
        combo->setCurrentIndex(0);
        for (qint64 id : {regular, examA, examB})
            QVERIFY(!hidden(day, lists.day, id));

        // A schedule no longer used by any plan or rule leaves the choices; the lists show all.
        combo->setCurrentIndex(combo->findText("半天"));
        f.focusId("vstWeek", lists.week, half);
        QVERIFY(f.view("vstWeek")->focusedRow() >= 0);
        f.trigger("pmWeek", "mniDeleteWeek");
        QCOMPARE(itemsOf(combo), (QStringList{"全部", "常规", "考试"}));
        QCOMPARE(combo->currentIndex(), 0);
        QVERIFY(!hidden(f.view("vstWeek"), lists.week, weekly));
        QVERIFY2(f.prompter.errors.isEmpty(), qPrintable(f.prompter.errors.join('\n')));
    }
};

QTEST_MAIN(TestScheduleChoice)
#include "tst_ScheduleChoice.moc"
