// The holiday editor: refusals, adding, modifying, filling from a row, Esc.

#include "EditorFixture.h"
#include "TestDatabase.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "ui/ufrmEditHoliday.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Sets the three inputs; dates are given as "yyyy-MM-dd" text and parsed with that same pattern.
void fill(TfrmEditHoliday& e, const QString& name, const QString& begin, const QString& end) {
    child<QLineEdit>(&e, "edtHolidayName")->setText(name);
    child<QDateEdit>(&e, "deBeginDate")->setDate(QDate::fromString(begin, "yyyy-MM-dd"));
    child<QDateEdit>(&e, "deEndDate")->setDate(QDate::fromString(end, "yyyy-MM-dd"));
}

} // namespace

class TestEditHoliday : public QObject {
    Q_OBJECT

private slots:
    // A fresh editor shows its design state: caption, fixed size, OK caption, the placeholder
    // status line, and both date boxes on today in "yyyy-MM-dd".
    void initialState() {
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditHoliday e(lists, f.prompter.reporter);
        QCOMPARE(e.windowTitle(), QStringLiteral("编辑：排除节假日"));
        QCOMPARE(e.size(), QSize(359, 222));
        QCOMPARE(e.okButton()->text(), QStringLiteral("确定"));
        QCOMPARE(message(&e), QStringLiteral("提示:-"));
        QCOMPARE(child<QLabel>(&e, "lbl1")->text(), QStringLiteral("节假日名称:"));
        for (const char* name : {"deBeginDate", "deEndDate"}) {
            QCOMPARE(child<QDateEdit>(&e, name)->date(), QDate::currentDate());
            QCOMPARE(child<QDateEdit>(&e, name)->displayFormat(), QStringLiteral("yyyy-MM-dd"));
        }
    }

    // Each row is tried in add mode. Refusal rows show the order of checks: an empty or blank name
    // is refused before the dates are compared, and a name is refused as a duplicate whatever the
    // stored period's status.
    void adding_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("preset"); // a stored period "name|status"
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("stored"); // the new row, or empty when refused
        QTest::newRow("empty name") << ""
                                    << "2024-05-01"
                                    << "2024-05-03"
                                    << ""
                                    << "提示: 请填写节假日名称！"
                                    << "";
        QTest::newRow("blank name") << "   "
                                    << "2024-05-01"
                                    << "2024-05-03"
                                    << ""
                                    << "提示: 请填写节假日名称！"
                                    << "";
        QTest::newRow("name before dates") << ""
                                           << "2024-05-03"
                                           << "2024-05-01"
                                           << ""
                                           << "提示: 请填写节假日名称！"
                                           << "";
        QTest::newRow("end before begin") << "May Day"
                                          << "2024-05-02"
                                          << "2024-05-01"
                                          << ""
                                          << "提示: 【结束日期】不能小于【开始日期】！"
                                          << "";
        // The stored name has an apostrophe; the expected message shows it with the apostrophe
        // removed, and a disabled period still blocks the name.
        QTest::newRow("duplicate of a disabled period") << "School's Out"
                                                        << "2024-07-01"
                                                        << "2024-08-31"
                                                        << "School's Out|已禁用"
                                                        << "此节假日名称已存在: Schools Out"
                                                        << "";
        // Surrounding blanks are trimmed before storing, and a period that begins and ends on the
        // same day is accepted.
        QTest::newRow("one day") << " May Day "
                                 << "2024-05-01"
                                 << "2024-05-01"
                                 << ""
                                 << "添加成功！"
                                 << "May Day|已启用|2024-05-01|2024-05-01";
        // The duplicate check tells letter case apart, so "may day" is added beside "May Day".
        QTest::newRow("letter case differs") << "may day"
                                             << "2024-05-01"
                                             << "2024-05-05"
                                             << "May Day|已启用"
                                             << "添加成功！"
                                             << "may day|已启用|2024-05-01|2024-05-05";
    }
    // The stored rows before the click, plus the expected new row when one is added, must equal
    // the rows afterwards.
    void adding() {
        QFETCH(QString, name);
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, preset);
        QFETCH(QString, expected);
        QFETCH(QString, stored);
        DataFolderFixture f;
        QStringList rows;
        if (!preset.isEmpty()) {
            const QStringList p = preset.split('|');
            // The preset gives only name and status; its dates are fixed and lie outside every
            // tested period. A positive return is the new row's ID.
            QVERIFY(insertHoliday(p[0], p[1], "2024-01-01", "2024-01-02") > 0);
            rows = storedHolidays();
        }
        PlanLists lists{TestDb()};
        TfrmEditHoliday e(lists, f.prompter.reporter);
        fill(e, name, begin, end);
        e.setMode(EditMode::Add);
        e.okButton()->click();
        QCOMPARE(message(&e), expected);
        // A refused row leaves the stored rows as they were before the click.
        if (!stored.isEmpty())
            rows << stored;
        QCOMPARE(storedHolidays(), rows);
        // Adding reports only on the status line; no prompt is shown for a refusal or a success.
        QVERIFY(f.prompter.all().isEmpty());
        if (stored.isEmpty()) {
            // A refusal keeps the typed name as it was, blanks included.
            QCOMPARE(child<QLineEdit>(&e, "edtHolidayName")->text(), name);
        } else {
            // Added: the list is reloaded, the name box emptied, the dates kept.
            QCOMPARE(lists.holiday.RowCount(), rows.size());
            QVERIFY(child<QLineEdit>(&e, "edtHolidayName")->text().isEmpty());
            // The end date stays, ready for the next period.
            QCOMPARE(child<QDateEdit>(&e, "deEndDate")->date().toString("yyyy-MM-dd"), end);
        }
    }

    // The trigger makes every insert into tb_Holiday fail with a database error.
    void insertFailure() {
        DataFolderFixture f;
        QVERIFY(ExecuteSQL("create trigger no_add before insert on tb_Holiday "
                           "begin select raise(abort, 'read only'); end"));
        PlanLists lists{TestDb()};
        TfrmEditHoliday e(lists, f.prompter.reporter);
        fill(e, "May Day", "2024-05-01", "2024-05-01");
        e.setMode(EditMode::Add);
        e.okButton()->click();
        QCOMPARE(message(&e), QStringLiteral("添加失败！"));
        // The database's error text is shown once as a plain prompt, and the name is kept so the
        // user can retry.
        QCOMPARE(f.prompter.plains.size(), 1);
        QCOMPARE(child<QLineEdit>(&e, "edtHolidayName")->text(), QStringLiteral("May Day"));
    }

    // InitData fills from the row; modifying keeps the status, allows a used name and closes.
    void modify() {
        DataFolderFixture f;
        // The ID returned here is compared with the ID the editor takes from the loaded row.
        const qint64 id = insertHoliday("Summer", kDisabledText, "2024-07-01", "2024-08-31");
        QVERIFY(id > 0);
        QVERIFY(insertHoliday("School's Out", kEnabledText, "2024-06-20", "2024-06-21") > 0);
        PlanLists lists{TestDb()};
        QVERIFY(GetHolidayList(lists.holiday));
        // Confirms that row 1 of the loaded list is the "Summer" period before that row is handed
        // to InitData.
        QCOMPARE(lists.holiday.GetCell(kHolidayCellName, 1), QStringLiteral("Summer"));
        TfrmEditHoliday e(lists, f.prompter.reporter);
        e.InitData(lists.holiday.At(1));
        QCOMPARE(e.ContentHoliday().id, id);
        QCOMPARE(child<QLineEdit>(&e, "edtHolidayName")->text(), QStringLiteral("Summer"));
        QCOMPARE(child<QDateEdit>(&e, "deBeginDate")->date(), QDate(2024, 7, 1));
        QCOMPARE(child<QDateEdit>(&e, "deEndDate")->date(), QDate(2024, 8, 31));
        // Filling from a row leaves the status line at its placeholder.
        QCOMPARE(message(&e), QStringLiteral("提示:-"));

        // The dialog is shown so that its closing after a successful modification can be checked.
        e.show();
        // "School's Out" is already stored, yet the modification below is accepted.
        child<QLineEdit>(&e, "edtHolidayName")->setText("School's Out");
        child<QDateEdit>(&e, "deEndDate")->setDate(QDate(2024, 9, 1));
        e.setMode(EditMode::Modify);
        e.okButton()->click();
        // Modifying reports in the information box, not on the status line, and then hides the
        // dialog.
        QCOMPARE(f.prompter.infos, QStringList{"修改成功！"});
        QVERIFY(!e.isVisible());
        // The modified row keeps its disabled status and start date; only the name and end date
        // change, and the other period is untouched.
        QCOMPARE(storedHolidays(), (QStringList{"School's Out|已禁用|2024-07-01|2024-09-01",
                                                "School's Out|已启用|2024-06-20|2024-06-21"}));
        // The list is reloaded, so row 1 shows the new end date.
        QCOMPARE(lists.holiday.GetCell(kHolidayCellEnd, 1), QStringLiteral("2024-09-01"));
    }

    void modifyFailures() {
        DataFolderFixture f;
        QVERIFY(insertHoliday("Summer", kEnabledText, "2024-07-01", "2024-08-31") > 0);
        const QStringList before = storedHolidays();
        PlanLists lists{TestDb()};
        QVERIFY(GetHolidayList(lists.holiday));
        TfrmEditHoliday e(lists, f.prompter.reporter);
        e.show();
        e.setMode(EditMode::Modify);
        // An ID no stored row can have is refused before any statement.
        Holiday unstored = lists.holiday.At(0);
        unstored.id = -7;
        e.InitData(unstored);
        e.okButton()->click();
        // The bad ID is refused with an error prompt before any statement runs; the dialog stays
        // open and the rows stay as they were.
        QCOMPARE(f.prompter.errors, QStringList{"记录ID无效: -7"});
        QVERIFY(f.prompter.infos.isEmpty());
        QVERIFY(e.isVisible());
        QCOMPARE(storedHolidays(), before);
        // A failing statement: the database's text, then "修改失败！" in the information box.
        f.prompter.clear();
        // The list is reloaded and a valid row is loaded into the editor before the update trigger
        // is made.
        QVERIFY(GetHolidayList(lists.holiday));
        e.InitData(lists.holiday.At(0));
        QVERIFY(ExecuteSQL("create trigger no_edit before update on tb_Holiday "
                           "begin select raise(abort, 'read only'); end"));
        e.okButton()->click();
        // One plain prompt carries the database's error, then the information box reports the
        // failure, and the dialog stays open.
        QCOMPARE(f.prompter.plains.size(), 1);
        QCOMPARE(f.prompter.infos, QStringList{"修改失败！"});
        QVERIFY(e.isVisible());
    }

    void escAndCancelClose() {
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        TfrmEditHoliday e(lists, f.prompter.reporter);
        e.show();
        // The focus check needs the window to be exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(&e));
        // The name box gets the focus when the dialog opens.
        QCOMPARE(e.focusWidget(), child<QLineEdit>(&e, "edtHolidayName"));
        // Esc is sent to the end date box, not to the dialog, so this checks that the key still
        // closes the dialog from a child control.
        QTest::keyClick(child<QDateEdit>(&e, "deEndDate"), Qt::Key_Escape);
        QVERIFY(!e.isVisible());
        e.show();
        // The cancel button also hides the dialog, shown again before this click.
        child<QPushButton>(&e, "btnCancel")->click();
        QVERIFY(!e.isVisible());
    }
};

// Creates the application object needed for the widgets and runs every private slot as a test.
QTEST_MAIN(TestEditHoliday)
#include "tst_ufrmEditHoliday.moc"
