// The day-rule editor and list: refusals and adds in the editor, add and modify through the
// main window's rule list, its commands by id, and the note where a holiday overlaps a rule.

#include "CalendarFixture.h"
#include "TestDatabase.h"
#include "core/model/uPlanData.h"
#include "core/schedule/DayRules.h"
#include "ui/PlanListMenus.h"
#include "ui/ufrmEditDayRule.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {

// The status text of an enabled rule. Stored rows begin with it, and the list is expected to draw
// it in green.
const QString kEnabledRuleText = QStringLiteral("已启用");

// Fills the editor as a person would; kind "调休上班" or "特殊作息".
void fill(TfrmEditDayRule& e, const QString& name, const QString& kind, const QString& begin,
          const QString& end, const QString& weekdayOrSchedule) {
    child<QLineEdit>(&e, "edtRuleName")->setText(name);
    auto* kinds = child<QComboBox>(&e, "cbbRuleKind");
    // If kind is not among the combo's texts, findText gives -1 and the combo is left with no
    // current item.
    kinds->setCurrentIndex(kinds->findText(kind));
    child<QDateEdit>(&e, "deBeginDate")->setDate(QDate::fromString(begin, "yyyy-MM-dd"));
    child<QDateEdit>(&e, "deEndDate")->setDate(QDate::fromString(end, "yyyy-MM-dd"));
    // Only a make-up day takes a weekday. Any other kind writes its text into the schedule combo
    // as typed, so the untrimmed and blank schedules in the data rows reach the editor unchanged.
    if (kind == QStringLiteral("调休上班")) {
        auto* days = child<QComboBox>(&e, "cbbWeekday");
        days->setCurrentIndex(days->findText(weekdayOrSchedule));
    } else {
        child<QComboBox>(&e, "cbbRuleSchedule")->setEditText(weekdayOrSchedule);
    }
}

} // namespace

// Each slot builds its own fixture, lists and editor inside its body, so nothing one slot stores
// is seen by another.
class TestEditDayRule : public QObject {
    Q_OBJECT

private slots:
    // The weekday list belongs to a make-up day, the schedule list to a special schedule.
    void kindChoosesItsInput() {
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditDayRule e(lists, f.prompter.reporter);
        // Shown first, because isVisible stays false for every child of a window that was never
        // shown, and the visibility checks below would then fail whatever the kind.
        e.show();
        auto* kinds = child<QComboBox>(&e, "cbbRuleKind");
        // Two kinds, and a new editor starts on the make-up one.
        QCOMPARE(kinds->count(), 2);
        QCOMPARE(kinds->currentText(), QStringLiteral("调休上班"));
        auto* weekdays = child<QComboBox>(&e, "cbbWeekday");
        QCOMPARE(weekdays->count(), 7);
        QCOMPARE(weekdays->itemText(0), QStringLiteral("周一"));
        QCOMPARE(weekdays->itemText(6), QStringLiteral("周日"));
        QVERIFY(weekdays->isVisible());
        QVERIFY(!child<QComboBox>(&e, "cbbRuleSchedule")->isVisible());
        // Index 1 is the special schedule. Choosing it hides the weekday list and shows the
        // schedule list with its label.
        kinds->setCurrentIndex(1);
        QVERIFY(!weekdays->isVisible());
        QVERIFY(child<QComboBox>(&e, "cbbRuleSchedule")->isVisible());
        QCOMPARE(child<QLabel>(&e, "lblRuleSchedule")->text(), QStringLiteral("作息方案:"));
    }

    void adding_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("input"); // weekday or schedule
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("stored"); // the new row, or empty when refused
        // A name of one blank counts as empty, so it is refused before the dates are looked at.
        QTest::newRow("empty name") << " "
                                    << "调休上班"
                                    << "2026-10-10"
                                    << "2026-10-10"
                                    << "周四"
                                    << "提示: 请填写规则名称！"
                                    << "";
        QTest::newRow("end before begin") << "期末"
                                          << "特殊作息"
                                          << "2026-10-21"
                                          << "2026-10-20"
                                          << "考试"
                                          << "提示: 【结束日期】不能小于【开始日期】！"
                                          << "";
        // The regular schedule is refused for a special schedule with the same message as a blank
        // one in the next row.
        QTest::newRow("special as the regular schedule") << "期末"
                                                         << "特殊作息"
                                                         << "2026-10-20"
                                                         << "2026-10-21"
                                                         << "常规"
                                                         << "提示: 请选择常规以外的作息方案！"
                                                         << "";
        QTest::newRow("special without schedule") << "期末"
                                                  << "特殊作息"
                                                  << "2026-10-20"
                                                  << "2026-10-21"
                                                  << "  "
                                                  << "提示: 请选择常规以外的作息方案！"
                                                  << "";
        // The name clashes with the rule the test stores first, which is disabled. A taken name is
        // refused whatever the other rule's status, and its message has no "提示: " prefix.
        QTest::newRow("name taken") << "国庆调休"
                                    << "特殊作息"
                                    << "2026-10-20"
                                    << "2026-10-21"
                                    << "考试"
                                    << "此规则名称已存在: 国庆调休"
                                    << "";
        // The last two rows show the stored form status|name|kind|begin|end|weekday|schedule. A
        // make-up day leaves the schedule empty and a special schedule leaves the weekday empty.
        // The name and schedule are trimmed, and the rule starts enabled.
        QTest::newRow("make-up day") << " 运动会补课 "
                                     << "调休上班"
                                     << "2026-10-11"
                                     << "2026-10-11"
                                     << "周五"
                                     << "添加成功！"
                                     << "已启用|运动会补课|调休上班|2026-10-11|2026-10-11|周五|";
        QTest::newRow("special schedule") << "期末"
                                          << "特殊作息"
                                          << "2026-10-20"
                                          << "2026-10-21"
                                          << " 考试 "
                                          << "添加成功！"
                                          << "已启用|期末|特殊作息|2026-10-20|2026-10-21||考试";
    }
    void adding() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QFETCH(QString, stored);
        DataFolderFixture f;
        // The existing rule is disabled so that the taken-name row proves the clash check ignores
        // status.
        QVERIFY(storeRule("国庆调休", DayRuleKind::MakeUpWorkday, QDate(2026, 10, 10),
                          QDate(2026, 10, 10), 4, {}, Status::Disabled) > 0);
        const QStringList before = storedRules();
        PlanLists lists{TestDb()};
        TfrmEditDayRule e(lists, f.prompter.reporter);
        e.setMode(EditMode::Add);
        e.show();
        fill(e, name, kind, begin, end, input);
        e.okButton()->click();
        QCOMPARE(message(&e), expected);
        QCOMPARE(storedRules(), stored.isEmpty() ? before : before + QStringList{stored});
        // Refusals and adds speak through the editor's message line. None of them raises an error
        // prompt.
        QVERIFY(f.prompter.errors.isEmpty());
        // An add empties the name for the next rule and reloads the list; a refusal keeps both.
        QCOMPARE(child<QLineEdit>(&e, "edtRuleName")->text().isEmpty(), !stored.isEmpty());
        // The lists made above hold no rows until an add reloads them. A refusal leaves 0, and an
        // add gives 2: the stored 国庆调休 and the new rule.
        QCOMPARE(lists.rules.RowCount(), stored.isEmpty() ? 0 : 2);
    }

    // "添加" and "修改" of the rule list open the editor; a modification keeps the status and
    // names the rule by id, whatever row it is on.
    void addAndModifyThroughTheWindow() {
        MainWindowFixture f;
        // Rule 甲 is the only source of the schedule 半天, which the add editor must then offer
        // first.
        const qint64 other = storeRule("甲", DayRuleKind::SpecialSchedule, QDate(2026, 11, 1),
                                       QDate(2026, 11, 2), 1, "半天", Status::Disabled);
        QVERIFY(other > 0);
        TfrmMain& w = f.open();
        auto* tabs = child<QTabWidget>(&w, "pgcPlan");
        QCOMPARE(tabs->tabText(tabs->count() - 1), QStringLiteral("〖调休与特殊作息〗"));
        PlanLists& lists = w.lists();
        // The window loads the one stored rule into its list.
        QCOMPARE(lists.rules.RowCount(), 1);

        f.trigger("pmRule", "mniAddRule");
        TfrmEditDayRule* editor = w.planListMenus()->frmEditDayRule();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->okButton()->text(), QStringLiteral("添加"));
        QCOMPARE(editor->windowTitle(), QStringLiteral("添加: 调休与特殊作息"));
        // The schedules in use are offered, never the regular one.
        auto* schedules = child<QComboBox>(editor, "cbbRuleSchedule");
        QCOMPARE(schedules->findText(QStringLiteral("半天")), 0);
        QCOMPARE(schedules->findText(QStringLiteral("常规")), -1);
        fill(*editor, "国庆调休", "调休上班", "2026-10-10", "2026-10-10", "周四");
        editor->okButton()->click();
        QCOMPARE(message(editor), QStringLiteral("添加成功！"));
        editor->close();
        QCOMPARE(lists.rules.RowCount(), 2);
        // The row is looked up by name, since the list's order is not fixed.
        const int row =
            lists.rules.IndexWhere([](const DayRule& r) { return r.name == "国庆调休"; });
        const qint64 id = lists.rules.At(row).id;

        // Sorted by name the rows may move: the commands still find the rule by its id.
        lists.rules.SetSort(kRuleCellName, Qt::DescendingOrder);
        f.focusId("vstRules", lists.rules, id);
        // Disabled before the edit, so the stored row after the modification shows that a modify
        // keeps the status.
        f.trigger("pmRule", "mniDisableRule");
        f.focusId("vstRules", lists.rules, id);
        f.trigger("pmRule", "mniEditRule");
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->okButton()->text(), QStringLiteral("修改"));
        QCOMPARE(editor->ruleId(), id);
        QCOMPARE(child<QLineEdit>(editor, "edtRuleName")->text(), QStringLiteral("国庆调休"));
        QCOMPARE(child<QComboBox>(editor, "cbbWeekday")->currentText(), QStringLiteral("周四"));
        // The kind changes from make-up to special. The stored row then drops the weekday and
        // carries the schedule 考试.
        fill(*editor, "国庆调休", "特殊作息", "2026-10-10", "2026-10-11", "考试");
        editor->okButton()->click();
        // Unlike an add, a modification closes the editor and reports success through the
        // prompter's infos.
        QVERIFY(!editor->isVisible());
        QCOMPARE(f.prompter.infos, QStringList{QStringLiteral("修改成功！")});
        QCOMPARE(storedRules(),
                 (QStringList{"已禁用|甲|特殊作息|2026-11-01|2026-11-02||半天",
                              "已禁用|国庆调休|特殊作息|2026-10-10|2026-10-11||考试"}));

        // Deleting 甲 by id leaves only the modified rule.
        f.focusId("vstRules", lists.rules, other);
        f.trigger("pmRule", "mniDeleteRule");
        QCOMPARE(storedRules(),
                 QStringList{"已禁用|国庆调休|特殊作息|2026-10-10|2026-10-11||考试"});
        // With one row left, enabling all makes row 0 enabled.
        f.trigger("pmRule", "mniEnableAllRule");
        QCOMPARE(lists.rules.At(0).status, Status::Enabled);
        // The first delete-all confirmation is declined and leaves the row. The second is accepted
        // and empties both the store and the list.
        f.prompter.answers = {false, true};
        f.trigger("pmRule", "mniDeleteAllRule");
        QCOMPARE(storedRules().size(), 1);
        f.trigger("pmRule", "mniDeleteAllRule");
        QCOMPARE(storedRules(), QStringList());
        QCOMPARE(lists.rules.RowCount(), 0);
        QVERIFY2(f.prompter.errors.isEmpty(), qPrintable(f.prompter.errors.join('\n')));
    }

    void holidayOverlap_data() {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("overlap"); // the holiday named, or empty
        // 国庆 2026-10-01..07 enabled; 秋假 2026-10-12..13 disabled.
        QTest::newRow("inside") << "2026-10-03"
                                << "2026-10-03"
                                << "国庆";
        // Ranges count both end days: a rule that only touches the holiday's first or last day
        // overlaps it.
        QTest::newRow("ends on its first day") << "2026-09-28"
                                               << "2026-10-01"
                                               << "国庆";
        QTest::newRow("starts on its last day") << "2026-10-07"
                                                << "2026-10-09"
                                                << "国庆";
        QTest::newRow("around it") << "2026-09-30"
                                   << "2026-10-08"
                                   << "国庆";
        // The first day after the holiday has no overlap.
        QTest::newRow("the day after") << "2026-10-08"
                                       << "2026-10-08"
                                       << "";
        // A disabled holiday is never named, even when it covers the rule's whole range.
        QTest::newRow("a disabled holiday") << "2026-10-12"
                                            << "2026-10-13"
                                            << "";
    }
    // The rule list says where an enabled holiday covers a date of a rule.
    void holidayOverlap() {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, overlap);
        MainWindowFixture f;
        QVERIFY(insertHoliday("秋假", kDisabledText, "2026-10-12", "2026-10-13") > 0);
        QVERIFY(insertHoliday("国庆", kEnabledText, "2026-10-01", "2026-10-07") > 0);
        // Weekday 2 is the one the effect column renders as 周二.
        QVERIFY(storeRule("补课", DayRuleKind::MakeUpWorkday,
                          QDate::fromString(begin, "yyyy-MM-dd"),
                          QDate::fromString(end, "yyyy-MM-dd"), 2) > 0);
        TfrmMain& w = f.open();
        const PlanLists& lists = w.lists();
        // The overlap is checked twice: once by the lookup itself and once as the text the list
        // draws.
        const std::optional<Holiday> found = HolidayOverlapping(lists.holiday, lists.rules.At(0));
        QCOMPARE(found ? found->name : QString(), overlap);
        GridTreeView* v = f.view("vstRules");
        const QString shown = v->displayText(v->model()->index(0, kRuleCellEffect));
        const QString plain = QStringLiteral("调休上班，按周二上课");
        // Example: for the "inside" row the cell reads 调休上班，按周二上课（与节假日“国庆”重叠，节假日优先）.
        QCOMPARE(shown,
                 overlap.isEmpty()
                     ? plain
                     : plain + QStringLiteral("（与节假日“%1”重叠，节假日优先）").arg(overlap));
        // Only the text with the overlap note takes the brown (160, 64, 0). The status column's
        // enabled text is drawn in green (0, 128, 0).
        QCOMPARE(v->textColorFor(shown) == QColor(160, 64, 0), !overlap.isEmpty());
        QCOMPARE(v->textColorFor(kEnabledRuleText), QColor(0, 128, 0));
    }
};

// Because widgets are included, QTEST_MAIN makes a QApplication, which every editor and window
// above needs.
QTEST_MAIN(TestEditDayRule)
#include "tst_ufrmEditDayRule.moc"
