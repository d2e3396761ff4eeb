// "校历": the month grid shows each date's kind (regular, holiday, make-up day, special
// schedule) in its colour, moves between months, and a click on a date opens its holiday or
// rule for modifying.

#include "CalendarFixture.h"
#include "TestDatabase.h"
#include "ui/PlanListMenus.h"
#include "ui/ufrmCalendar.h"
#include "ui/ufrmEditDayRule.h"
#include "ui/ufrmEditHoliday.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

namespace {

using Kind = TfrmCalendar::CellKind;

// October 2026: 国庆 1-7 (with a make-up rule on the 3rd that gives way), a make-up Saturday the
// 10th as Thursday, exams on the 20th-21st, a disabled holiday on the 15th.
struct Fixture : MainWindowFixture {
    qint64 national = 0, makeUp = 0, hidden = 0, exams = 0, disabled = 0;
    Fixture() {
        national = insertHoliday("国庆", kEnabledText, "2026-10-01", "2026-10-07");
        disabled = insertHoliday("秋游", kDisabledText, "2026-10-15", "2026-10-15");
        hidden = storeRule("国庆前调休", DayRuleKind::MakeUpWorkday, QDate(2026, 10, 3),
                           QDate(2026, 10, 3), 1);
        makeUp = storeRule("国庆后调休", DayRuleKind::MakeUpWorkday, QDate(2026, 10, 10),
                           QDate(2026, 10, 10), 4);
        exams = storeRule("期中", DayRuleKind::SpecialSchedule, QDate(2026, 10, 20),
                          QDate(2026, 10, 21), 1, "考试");
    }
    TfrmCalendar* openCalendar() {
        TfrmMain& w = open();
        QAction* item = w.menuBar()->findChild<QAction*>("mniCalendar");
        if (!item || item->text() != QStringLiteral("校历"))
            return nullptr;
        item->trigger();
        auto* calendar = w.findChild<TfrmCalendar*>();
        return calendar && calendar->isVisible() ? calendar : nullptr;
    }
};

} // namespace

class TestCalendar : public QObject {
    Q_OBJECT

private slots:
    void kinds_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("lines"); // below the day number, joined by '/'
        QTest::newRow("holiday") << QDate(2026, 10, 2) << int(Kind::Holiday) << "节假日/国庆";
        QTest::newRow("holiday over a rule")
            << QDate(2026, 10, 3) << int(Kind::Holiday) << "节假日/国庆/节假日优先";
        QTest::newRow("make-up day") << QDate(2026, 10, 10) << int(Kind::MakeUp) << "调休/按周四";
        QTest::newRow("special schedule") << QDate(2026, 10, 21) << int(Kind::Special) << "考试";
        QTest::newRow("regular") << QDate(2026, 10, 8) << int(Kind::Regular) << "常规";
        QTest::newRow("disabled holiday") << QDate(2026, 10, 15) << int(Kind::Regular) << "常规";
        QTest::newRow("September in the grid")
            << QDate(2026, 9, 28) << int(Kind::Regular) << "常规";
    }
    void kinds() {
        QFETCH(QDate, date);
        QFETCH(int, kind);
        QFETCH(QString, lines);
        Fixture f;
        TfrmCalendar* calendar = f.openCalendar();
        QVERIFY(calendar);
        QCOMPARE(calendar->shownMonth(), QDate(2026, 10, 1)); // the clock's month
        CalendarDayCell* cell = calendar->cellOf(date);
        QVERIFY(cell);
        QCOMPARE(cell->property("kind").toInt(), kind);
        const QString text = cell->text();
        QVERIFY2(text.contains(QStringLiteral(">%1</b>").arg(date.day())), qPrintable(text));
        QVERIFY2(text.endsWith(lines.split('/').join(QStringLiteral("<br>"))), qPrintable(text));
        QVERIFY2(
            cell->styleSheet().contains(TfrmCalendar::KindColour(static_cast<Kind>(kind)).name()) ||
                date.month() != 10,
            qPrintable(cell->styleSheet()));
        // The tooltip says it all, a rule under a holiday included.
        const DayKind day = DayKindOn(f.window->lists(), date);
        QVERIFY(cell->toolTip().endsWith(DayKindText(day)));
    }

    void coloursDiffer() {
        QSet<QString> colours;
        for (Kind k : {Kind::Regular, Kind::Holiday, Kind::MakeUp, Kind::Special})
            colours << TfrmCalendar::KindColour(k).name();
        QCOMPARE(colours.size(), 4);
    }

    // The grid starts on the Monday before the first and moves by months; it follows a rule
    // added while it is open.
    void navigationAndChanges() {
        Fixture f;
        TfrmCalendar* calendar = f.openCalendar();
        QVERIFY(calendar);
        QCOMPARE(child<QLabel>(calendar, "lblMonth")->text(), QStringLiteral("2026年10月"));
        QVERIFY(calendar->cellOf(QDate(2026, 9, 28))); // Monday before Thursday 1 October
        QVERIFY(!calendar->cellOf(QDate(2026, 9, 27)));
        child<QPushButton>(calendar, "btnNextMonth")->click();
        QCOMPARE(child<QLabel>(calendar, "lblMonth")->text(), QStringLiteral("2026年11月"));
        QVERIFY(!calendar->cellOf(QDate(2026, 10, 10)));
        QVERIFY(calendar->cellOf(QDate(2026, 11, 30)));
        child<QPushButton>(calendar, "btnPrevMonth")->click();
        child<QPushButton>(calendar, "btnPrevMonth")->click();
        QCOMPARE(calendar->shownMonth(), QDate(2026, 9, 1));
        child<QPushButton>(calendar, "btnThisMonth")->click();
        QCOMPARE(calendar->shownMonth(), QDate(2026, 10, 1));

        // A rule added in the window reaches the open calendar.
        QVERIFY(storeRule("运动会", DayRuleKind::SpecialSchedule, QDate(2026, 10, 8),
                          QDate(2026, 10, 8), 1, "半天") > 0);
        GetDayRuleList(f.window->lists().rules);
        QCOMPARE(calendar->cellOf(QDate(2026, 10, 8))->property("kind").toInt(),
                 int(Kind::Special));
    }

    // A click opens the holiday on the date (it holds over a rule), else the rule; a regular
    // date opens nothing.
    void clickOpensTheEditor_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("opens"); // "holiday", "rule" or ""
        QTest::addColumn<QString>("name");
        QTest::newRow("holiday") << QDate(2026, 10, 5) << "holiday"
                                 << "国庆";
        QTest::newRow("holiday over a rule") << QDate(2026, 10, 3) << "holiday"
                                             << "国庆";
        QTest::newRow("make-up day") << QDate(2026, 10, 10) << "rule"
                                     << "国庆后调休";
        QTest::newRow("special schedule") << QDate(2026, 10, 20) << "rule"
                                          << "期中";
        QTest::newRow("regular") << QDate(2026, 10, 9) << ""
                                 << "";
        QTest::newRow("disabled holiday") << QDate(2026, 10, 15) << ""
                                          << "";
    }
    void clickOpensTheEditor() {
        QFETCH(QDate, date);
        QFETCH(QString, opens);
        QFETCH(QString, name);
        Fixture f;
        TfrmCalendar* calendar = f.openCalendar();
        QVERIFY(calendar);
        QVERIFY(QTest::qWaitForWindowExposed(calendar));
        QTest::mouseClick(calendar->cellOf(date), Qt::LeftButton);
        PlanListMenus* menus = f.window->planListMenus();
        TfrmEditHoliday* holiday = menus->frmEditHoliday();
        TfrmEditDayRule* rule = menus->frmEditDayRule();
        QCOMPARE(holiday && holiday->isVisible(), opens == "holiday");
        QCOMPARE(rule && rule->isVisible(), opens == "rule");
        if (opens == "holiday") {
            QCOMPARE(holiday->mode(), EditMode::Modify);
            QCOMPARE(child<QLineEdit>(holiday, "edtHolidayName")->text(), name);
            QCOMPARE(holiday->ContentHoliday().id, f.national);
        } else if (opens == "rule") {
            QCOMPARE(rule->mode(), EditMode::Modify);
            QCOMPARE(child<QLineEdit>(rule, "edtRuleName")->text(), name);
            QCOMPARE(rule->ruleId(), date.day() == 10 ? f.makeUp : f.exams);
        }
    }
};

QTEST_MAIN(TestCalendar)
#include "tst_ufrmCalendar.moc"
