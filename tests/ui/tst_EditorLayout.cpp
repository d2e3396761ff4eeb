// The editors as the installed fonts draw them: no text or value is cut or covered, the time
// lists show two digits and their arrow, and Tab follows the reading order.

#include "EditorFixture.h"
#include "TestDatabase.h"
#include "core/model/uPlanLists.h"
#include "ui/ufrmEditDay.h"
#include "ui/ufrmEditDayRule.h"
#include "ui/ufrmEditHoliday.h"
#include "ui/ufrmEditMonth.h"
#include "ui/ufrmEditOnce.h"
#include "ui/ufrmEditWeek.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include <memory>

namespace {

// Builds each plan or calendar editor over a test data folder and checks it as it is laid out on
// screen. readable walks every visible label, list, button and date edit, and checks that it is at
// least as wide as its size hint, lies inside its parent and does not overlap a sibling. tabOrder
// puts focus on the first control, presses Tab repeatedly and records where focus lands, through
// landedOn, until the expected stops are collected. makeEditor maps a row's kind to its editor;
// any kind not matched gets the holiday editor.
std::unique_ptr<QDialog> makeEditor(const QString& kind, PlanLists& lists, Reporter& reporter) {
    if (kind == "once")
        return std::make_unique<TfrmEditOnce>(lists, reporter);
    if (kind == "day")
        return std::make_unique<TfrmEditDay>(lists, reporter);
    if (kind == "week")
        return std::make_unique<TfrmEditWeek>(lists, reporter);
    if (kind == "month")
        return std::make_unique<TfrmEditMonth>(lists, reporter);
    if (kind == "rule")
        return std::make_unique<TfrmEditDayRule>(lists, reporter);
    return std::make_unique<TfrmEditHoliday>(lists, reporter);
}

// The control Tab lands on: a date edit's or list's own text box stands for it.
QWidget* landedOn(QDialog* dialog) {
    // Climbs from the focused widget through unnamed parents, stopping below a group box, the
    // dialog or any named parent.
    QWidget* w = QApplication::focusWidget();
    while (w && w->parentWidget() && !w->parentWidget()->inherits("QGroupBox") &&
           w->parentWidget() != dialog && w->parentWidget()->objectName().isEmpty())
        w = w->parentWidget();
    // A focused inner text box reports its owner. For example, Tab into deDate focuses the date
    // edit's own line edit, whose parent is the QDateEdit, so the result is deDate.
    if (w && w->parentWidget() &&
        (w->parentWidget()->inherits("QAbstractSpinBox") ||
         w->parentWidget()->inherits("QComboBox")))
        w = w->parentWidget();
    return w;
}

} // namespace

class TestEditorLayout : public QObject {
    Q_OBJECT
private slots:
    void readable_data() {
        QTest::addColumn<QString>("kind");
        // Covers six kinds; "holiday" reaches the fallback branch of makeEditor.
        for (const char* kind : {"once", "day", "week", "month", "holiday", "rule"})
            QTest::newRow(kind) << kind;
    }
    // Every shown control has at least the width its text or value needs, lies inside its
    // parent, and covers no sibling.
    void readable() {
        QFETCH(QString, kind);
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        auto e = makeEditor(kind, lists, f.prompter.reporter);
        e->show();
        QVERIFY(QTest::qWaitForWindowExposed(e.get()));
        QList<QWidget*> shown;
        for (QWidget* w : e->findChildren<QWidget*>()) {
            // Only these four classes are measured; hidden widgets are left out.
            if (!w->isVisible() ||
                !(qobject_cast<QLabel*>(w) || qobject_cast<QComboBox*>(w) ||
                  qobject_cast<QAbstractButton*>(w) || qobject_cast<QDateEdit*>(w)))
                continue;
            // A widget of these classes nested inside a spin box or combo box is part of that
            // control and is measured with it.
            if (w->parentWidget()->inherits("QAbstractSpinBox") ||
                w->parentWidget()->inherits("QComboBox"))
                continue; // a part of another control
            shown << w;
            const QString name =
                w->objectName().isEmpty() ? w->metaObject()->className() : w->objectName();
            // A width below the size hint would cut the text; the message gives both numbers, such
            // as "deDate is 80 wide, needs 96".
            QVERIFY2(w->width() >= w->sizeHint().width(),
                     qPrintable(QStringLiteral("%1 is %2 wide, needs %3")
                                    .arg(name)
                                    .arg(w->width())
                                    .arg(w->sizeHint().width())));
            // The child's geometry is in its parent's coordinates, so it must lie within the
            // parent's own rect.
            QVERIFY2(w->parentWidget()->rect().contains(w->geometry()), qPrintable(name));
        }
        // Each pair is checked twice, in both orders, and only widgets with the same parent are
        // compared, since their geometries share coordinates.
        for (QWidget* a : shown) {
            for (QWidget* b : shown) {
                if (a != b && a->parentWidget() == b->parentWidget())
                    QVERIFY2(!a->geometry().intersects(b->geometry()),
                             qPrintable(a->objectName() + " / " + b->objectName() + " " +
                                        (qobject_cast<QLabel*>(a) ? qobject_cast<QLabel*>(a)->text()
                                                                  : QString())));
            }
        }
    }

    void tabOrder_data() {
        QTest::addColumn<QString>("kind");
        // Lists the expected stops in order, starting from the name box.
        QTest::addColumn<QStringList>("first"); // the first stops from the name box on
        QTest::newRow("once") << "once" << QStringList{"edtPlanName", "deDate", "edtMusicUrl"};
        QTest::newRow("week") << "week" << QStringList{"edtPlanName", "cbbSchedule", "chk1", "chk2",
                                                       "chk3",        "chk4",        "chk5", "chk6",
                                                       "chk7",        "edtMusicUrl"};
        QTest::newRow("month") << "month"
                               << QStringList{"edtPlanName", "cbbSchedule", "cbbDay",
                                              "edtMusicUrl"};
        QTest::newRow("day") << "day"
                             << QStringList{"edtPlanName",   "cbbSchedule",  "edtMusicUrl",
                                            "btnSelectFile", "cbbBeginHour", "cbbBeginMinute"};
        QTest::newRow("holiday") << "holiday"
                                 << QStringList{"edtHolidayName", "deBeginDate", "deEndDate",
                                                "btnOk", "btnCancel"};
        QTest::newRow("rule") << "rule" << QStringList{"edtRuleName", "cbbRuleKind", "deBeginDate",
                                                       "deEndDate",   "cbbWeekday",  "btnOk",
                                                       "btnCancel"};
    }
    void tabOrder() {
        QFETCH(QString, kind);
        QFETCH(QStringList, first);
        DataFolderFixture f;
        PlanLists lists{TestDb()};
        auto e = makeEditor(kind, lists, f.prompter.reporter);
        e->show();
        e->activateWindow();
        // Key clicks only move focus once the editor is the active window.
        QVERIFY(QTest::qWaitForWindowActive(e.get()));
        // TabFocusReason makes the start match focus that arrives by a Tab press.
        e->findChild<QWidget*>(first[0])->setFocus(Qt::TabFocusReason);
        QStringList order{first[0]};
        // At most 40 presses; a press that lands on the same control as the last recorded stop
        // adds nothing. If fewer stops are found, the shorter list fails the comparison below.
        for (int i = 0; i < 40 && order.size() < first.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* w = landedOn(e.get());
            const QString name = w ? w->objectName() : QString();
            if (name != order.last())
                order << name;
        }
        QCOMPARE(order, first);
    }
};

QTEST_MAIN(TestEditorLayout)
#include "tst_EditorLayout.moc"
