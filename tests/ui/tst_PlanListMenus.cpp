// The popup menus of the plan and holiday lists: items, commands on the database, reload rules,
// questions, the editors they open and the audition hand-off.

#include "EditorFixture.h"
#include "TestDatabase.h"
#include "core/model/uPlanLists.h"
#include "ui/GridTreeView.h"
#include "ui/PlanListMenus.h"
#include "ui/ufrmEditDay.h"
#include "ui/ufrmEditHoliday.h"
#include "ui/ufrmEditMonth.h"
#include "ui/ufrmEditOnce.h"
#include "ui/ufrmEditWeek.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

namespace {

using Command = PlanListMenus::Command;

// In the string-keyed helpers, this key stands for the holiday list; any other string is one of
// the four plan kinds.
const QString kHoliday = QStringLiteral("holiday");

// The kind of a plan list ("once", "day", "week", "month").
PlanKind kindOf(const QString& kind) {
    // Any string that is not once, day or week maps to Month, including the holiday key. Callers
    // must therefore test for kHoliday before calling kindOf.
    if (kind == "once")
        return PlanKind::Once;
    if (kind == "day")
        return PlanKind::Day;
    if (kind == "week")
        return PlanKind::Week;
    return PlanKind::Month;
}

// Another plan kind, whose list must stay untouched.
PlanKind otherKind(const QString& kind) {
    // This returns Week for the day list and Day for every other key, holiday included, so the
    // result never equals the kind under test.
    return kind == "day" ? PlanKind::Week : PlanKind::Day;
}

// The items of the menus: caption, the item's name without its list suffix, its command.
struct MenuItem {
    // caption is UTF-8 and compared with QAction::text. name is Latin-1 and builds the object
    // name. command is what run() sends directly.
    const char* caption;
    const char* name;
    Command command;
};
// The entries follow the menu's order, without separators. itemOf finds an entry by caption, so
// every caption a test clicks must appear here.
const MenuItem kMenuItems[] = {
    {"试听", "Test", Command::Test},
    {"添加", "Add", Command::Add},
    {"修改", "Edit", Command::Edit},
    {"删除", "Delete", Command::Delete},
    {"启用", "Enable", Command::Enable},
    {"禁用", "Disable", Command::Disable},
    {"启用全部", "EnableAll", Command::EnableAll},
    {"禁用全部", "DisableAll", Command::DisableAll},
    {"删除全部", "DeleteAll", Command::DeleteAll},
};

const MenuItem& itemOf(const QString& caption) {
    // The search is linear over the nine entries. An unknown caption ends the whole test run
    // through qFatal instead of returning a value.
    for (const MenuItem& item : kMenuItems)
        if (caption == QString::fromUtf8(item.caption))
            return item;
    qFatal("no menu item %s", qPrintable(caption));
}

// The object name of a list's menu item, e.g. mniDeleteDay.
QString actionName(const QString& kind, const QString& caption) {
    // For example, day with the Delete caption gives "mni" + "Delete" + "Day" = mniDeleteDay, and
    // holiday gives mniDeleteHoliday. Only the once list's Add item takes the NAdd name, giving
    // mniNAddOnce.
    QString name = QString::fromLatin1(itemOf(caption).name);
    if (kind == "once" && name == "Add")
        name = "NAdd";
    return QStringLiteral("mni") + name + kind.left(1).toUpper() + kind.mid(1);
}

// "name:status" of the stored rows of a kind (or of the holidays), by ID.
QString stored(const QString& kind) {
    // Each row becomes name:status, in ID order, joined with commas, so insertion order decides
    // the order. Plan rows are filtered by the stored type text of the kind, which is how the
    // other kind is kept out.
    TSQLiteTable t =
        kind == kHoliday
            ? QueryTable("select HolidayName as N, Status from tb_Holiday order by ID")
            : QueryTable("select PlanName as N, Status from tb_Plan where PlanType=? order by ID",
                         {typeText(kindOf(kind))});
    QStringList rows;
    for (; !t.Eof(); t.Next())
        rows << t.FieldAsString("N") + ':' + t.FieldAsString("Status");
    return rows.join(',');
}

// begin is a single digit. For a holiday it becomes the start day 2024-05-0<digit>, with the end
// fixed at 2024-05-09. For a plan it becomes the time 0<digit>:00:00, so "1" gives 01:00:00.
void insertRow(const QString& kind, const QString& name, const QString& status,
               const QString& begin) {
    if (kind == kHoliday)
        QVERIFY(insertHoliday(name, status, "2024-05-0" + begin.left(1), "2024-05-09") > 0);
    else
        QVERIFY(insertPlan(kindOf(kind), status, name, "每天", "0" + begin + ":00:00") > 0);
}

QString deleteAllQuestion(const QString& kind) {
    // The whole question must match what the prompter records, \r line breaks included. The plan
    // version embeds the kind's type text.
    const QString tail =
        QStringLiteral("删除后不能恢复！\r\r选择【是】继续删除，选择【否】取消操作。");
    if (kind == kHoliday)
        return QStringLiteral("即将删除【排除节假日】的全部记录，") + tail;
    return QStringLiteral("即将删除【") + typeText(kindOf(kind)) +
           QStringLiteral("】的全部计划，") + tail;
}

// Each test builds a fresh fixture. Five views are each bound to their list and the menus are
// installed on them in the order once, day, week, month, holiday. The menus take owner as their
// parent. auditions collects what the audition callback receives.
struct Fixture : DataFolderFixture {
    PlanLists lists{TestDb()};
    QWidget owner;
    GridTreeView vstOnce, vstDay, vstWeek, vstMonth, vstHoliday;
    QList<QPair<PlanKind, qint64>> auditions;
    PlanListMenus* menus;

    Fixture() {
        vstOnce.setGridModel(&lists.once);
        vstDay.setGridModel(&lists.day);
        vstWeek.setGridModel(&lists.week);
        vstMonth.setGridModel(&lists.month);
        vstHoliday.setGridModel(&lists.holiday);
        // The callback records the kind and plan ID and plays nothing; the audition test compares
        // this record.
        menus = new PlanListMenus(&owner, lists, prompter.reporter,
                                  [this](PlanKind kind, qint64 planId) {
                                      auditions.append({kind, planId});
                                  });
        menus->install(&vstOnce, &vstDay, &vstWeek, &vstMonth, &vstHoliday);
    }
    GridTreeView& view(const QString& kind) {
        if (kind == "once")
            return vstOnce;
        if (kind == "day")
            return vstDay;
        if (kind == "week")
            return vstWeek;
        if (kind == "month")
            return vstMonth;
        return vstHoliday;
    }
    TVirtualTreeAdapter& list(const QString& kind) {
        if (kind == kHoliday)
            return lists.holiday;
        return lists.ForKind(kindOf(kind));
    }
    void load(const QString& kind) {
        if (kind == kHoliday)
            QVERIFY(GetHolidayList(lists.holiday));
        else
            QVERIFY(GetPlanList(lists.ForKind(kindOf(kind)), kindOf(kind)));
    }
    // Shows the kind's list alone in a window, as a user sees it (wait for it to be active).
    GridTreeView& showView(const QString& kind) {
        GridTreeView& v = view(kind);
        v.resize(900, 300);
        v.show();
        v.activateWindow();
        return v;
    }
    void focus(const QString& kind, int row) {
        GridTreeView& v = view(kind);
        // A row of -1 clears the current index. The check confirms that focusedRow, which the
        // commands act on, reflects the change.
        v.setCurrentIndex(row < 0 ? QModelIndex() : v.model()->index(row, 0));
        QCOMPARE(v.focusedRow(), row);
    }
    // Chooses the item of the list's menu with this caption, as a user does.
    void click(const QString& kind, const QString& caption) {
        // The item is found by object name under the menu, its caption is compared, and then it is
        // triggered, which follows the user's path. run() below skips the menu.
        auto* action = menu(kind)->findChild<QAction*>(actionName(kind, caption));
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        action->trigger();
    }
    // Runs the command of the item with this caption directly.
    void run(const QString& kind, const QString& caption) {
        // This calls the command entry points directly with the command from kMenuItems, so
        // commands_data can run every case both ways.
        const Command command = itemOf(caption).command;
        if (kind == kHoliday)
            menus->RunHolidayCommand(command);
        else
            menus->RunPlanCommand(kindOf(kind), command);
    }
    QMenu* menu(const QString& kind) {
        if (kind == "once")
            return menus->pmOnce();
        if (kind == "day")
            return menus->pmDay();
        if (kind == "week")
            return menus->pmWeek();
        if (kind == "month")
            return menus->pmMonth();
        return menus->pmHoliday();
    }
    QDialog* editor(const QString& kind) {
        if (kind == "once")
            return menus->frmEditOnce();
        if (kind == "day")
            return menus->frmEditDay();
        if (kind == "week")
            return menus->frmEditWeek();
        if (kind == "month")
            return menus->frmEditMonth();
        return menus->frmEditHoliday();
    }
    QPushButton* okOf(const QString& kind) {
        QDialog* e = editor(kind);
        // The static_cast relies on the holiday editor being a TfrmEditHoliday and the four plan
        // editors sharing the TfrmEditMaster base.
        return kind == kHoliday ? static_cast<TfrmEditHoliday*>(e)->okButton()
                                : static_cast<TfrmEditMaster*>(e)->okButton();
    }
};

} // namespace

class TestPlanListMenus : public QObject {
    Q_OBJECT

private slots:
    void menuItems_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("names");
        // An empty name marks a separator, so "||" in the expected string is one separator between
        // two items.
        QTest::newRow("once") << "once"
                              << "mniTestOnce||mniNAddOnce|mniEditOnce|mniDeleteOnce||"
                                 "mniEnableOnce|mniDisableOnce||mniEnableAllOnce|"
                                 "mniDisableAllOnce|mniDeleteAllOnce";
        for (const char* k : {"Day", "Week", "Month"}) {
            const QString s = QString::fromLatin1(k);
            QTest::newRow(k) << s.toLower()
                             << QStringLiteral("mniTest%1||mniAdd%1|mniEdit%1|mniDelete%1||"
                                               "mniEnable%1|mniDisable%1||mniEnableAll%1|"
                                               "mniDisableAll%1|mniDeleteAll%1")
                                    .arg(s);
        }
        QTest::newRow("holiday") << "holiday"
                                 << "mniAddHoliday|mniEditHoliday|mniDeleteHoliday||"
                                    "mniEnableHoliday|mniDisableHoliday||mniEnableAllHoliday|"
                                    "mniDisableAllHoliday|mniDeleteAllHoliday";
    }
    void menuItems() {
        QFETCH(QString, kind);
        QFETCH(QString, names);
        Fixture f;
        QMenu* menu = f.menu(kind);
        QVERIFY(menu);
        QCOMPARE(menu->objectName(),
                 kind == "once" ? QStringLiteral("pmOnce")
                                : QStringLiteral("pm") + kind.left(1).toUpper() + kind.mid(1));
        QCOMPARE(menu->parent(), &f.owner);
        QStringList captions, objectNames;
        int icons = 0;
        for (QAction* a : menu->actions()) {
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
            objectNames << (a->isSeparator() ? QString() : a->objectName());
            icons += a->icon().isNull() ? 0 : 1;
            // The three items whose captions end with this suffix (the -All commands in
            // kMenuItems) must have no icon. The icon count below covers the other items.
            if (a->text().endsWith(QStringLiteral("全部")))
                QVERIFY(a->icon().isNull());
        }
        QString expected = "试听|-|添加|修改|删除|-|启用|禁用|-|启用全部|禁用全部|删除全部";
        // mid(5) drops the first five characters, the test caption, its separator and the "|-|"
        // around them, because the holiday menu has no audition item. That is also why it has one
        // icon fewer: 5 against 6.
        if (kind == kHoliday)
            expected = expected.mid(5);
        QCOMPARE(captions.join('|'), expected);
        QCOMPARE(objectNames.join('|'), names);
        QCOMPARE(icons, kind == kHoliday ? 5 : 6);
    }

    // Each data command: what is stored afterwards, whether the list was reloaded, the question.
    void commands_data() {
        QTest::addColumn<bool>("byCommand"); // run the command directly, not by its menu item
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("focus");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("failing"); // a statement kind made to fail
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("reloaded");
        // Rows: A (enabled, focused as row 0), B (row 1); M is stored after the list was
        // loaded, so a reload shows it.
        const struct {
            const char* name;
            const char* kind;
            const char* caption;
            int focus;
            bool answer;
            const char* failing;
            const char* expected;
            bool reloaded;
        } cases[] = {
            {"once delete", "once", "删除", 0, true, "", "B:成功完成,M:已禁用", true},
            {"day delete, no focused row", "day", "删除", -1, true, "",
             "A:已启用,B:已禁用,M:已禁用", false},
            {"once enable a finished plan", "once", "启用", 1, true, "",
             "A:已启用,B:已启用,M:已禁用", true},
            {"week disable", "week", "禁用", 0, true, "", "A:已禁用,B:已禁用,M:已禁用", true},
            {"month enable, no focused row", "month", "启用", -1, true, "",
             "A:已启用,B:已禁用,M:已禁用", false},
            {"month enable all", "month", "启用全部", -1, true, "", "A:已启用,B:已启用,M:已启用",
             true},
            {"once enable all, finished ones included", "once", "启用全部", -1, true, "",
             "A:已启用,B:已启用,M:已启用", true},
            {"day disable all", "day", "禁用全部", 0, true, "", "A:已禁用,B:已禁用,M:已禁用", true},
            {"week delete all, yes", "week", "删除全部", 0, true, "", "", true},
            {"day delete all, no", "day", "删除全部", 0, false, "", "A:已启用,B:已禁用,M:已禁用",
             false},
            {"failed enable: no reload", "day", "启用", 1, true, "update",
             "A:已启用,B:已禁用,M:已禁用", false},
            {"failed disable all: no reload", "month", "禁用全部", -1, true, "update",
             "A:已启用,B:已禁用,M:已禁用", false},
            {"failed delete: reloaded anyway", "week", "删除", 0, true, "delete",
             "A:已启用,B:已禁用,M:已禁用", true},
            {"failed delete all: reloaded anyway", "once", "删除全部", -1, true, "delete",
             "A:已启用,B:成功完成,M:已禁用", true},

            {"holiday delete", "holiday", "删除", 1, true, "", "A:已启用,M:已禁用", true},
            {"holiday delete, no focused row", "holiday", "删除", -1, true, "",
             "A:已启用,B:已禁用,M:已禁用", false},
            {"holiday enable", "holiday", "启用", 1, true, "", "A:已启用,B:已启用,M:已禁用", true},
            {"holiday disable", "holiday", "禁用", 0, true, "", "A:已禁用,B:已禁用,M:已禁用", true},
            {"holiday enable all", "holiday", "启用全部", -1, true, "",
             "A:已启用,B:已启用,M:已启用", true},
            {"holiday disable all", "holiday", "禁用全部", -1, true, "",
             "A:已禁用,B:已禁用,M:已禁用", true},
            {"holiday delete all, yes", "holiday", "删除全部", -1, true, "", "", true},
            {"holiday delete all, no", "holiday", "删除全部", -1, false, "",
             "A:已启用,B:已禁用,M:已禁用", false},
            {"holiday failed enable", "holiday", "启用", 1, true, "update",
             "A:已启用,B:已禁用,M:已禁用", false},
            {"holiday failed delete", "holiday", "删除", 1, true, "delete",
             "A:已启用,B:已禁用,M:已禁用", true},
        };
        // Every case runs twice, once through the menu item and once through the command, so both
        // paths must behave the same.
        for (bool byCommand : {false, true}) {
            for (const auto& c : cases) {
                QTest::addRow("%s (%s)", c.name, byCommand ? "command" : "menu item")
                    << byCommand << QString::fromUtf8(c.kind) << QString::fromUtf8(c.caption)
                    << c.focus << c.answer << QString::fromUtf8(c.failing)
                    << QString::fromUtf8(c.expected) << c.reloaded;
            }
        }
    }
    void commands() {
        QFETCH(bool, byCommand);
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        QFETCH(int, focus);
        QFETCH(bool, answer);
        QFETCH(QString, failing);
        QFETCH(QString, expected);
        QFETCH(bool, reloaded);
        Fixture f;
        insertRow(kind, "A", kEnabledText, "1");
        // On the once list, B is stored as done instead of disabled. This shows that enabling and
        // enabling all also revive finished plans.
        insertRow(kind, "B", kind == "once" ? kDoneText : kDisabledText, "2");
        // X is loaded into the other kind's list, and X2 is stored after that load. The other list
        // must still have one row at the end, which shows it was not reloaded.
        QVERIFY(insertPlan(otherKind(kind), kEnabledText, "X") > 0);
        f.load(kind);
        QVERIFY(GetPlanList(f.lists.ForKind(otherKind(kind)), otherKind(kind)));
        insertRow(kind, "M", kDisabledText, "3");
        QVERIFY(insertPlan(otherKind(kind), kDisabledText, "X2") > 0);
        if (!failing.isEmpty()) {
            const QString table = kind == kHoliday ? "tb_Holiday" : "tb_Plan";
            // The trigger aborts every update or delete on the table, so that command fails in the
            // database. The failure is reported as one plain message, never as an error. A failed
            // update leaves the list alone, while a failed delete still reloads it.
            QVERIFY(ExecuteSQL(QString("create trigger t before %1 on %2 "
                                       "begin select raise(abort, 'read only'); end")
                                   .arg(failing, table)));
        }
        f.focus(kind, focus);
        // The answer is used only by the delete-all question; the other commands ask nothing, as
        // the check on questions confirms.
        f.prompter.answers = {answer};

        if (byCommand)
            f.run(kind, caption);
        else
            f.click(kind, caption);

        QCOMPARE(stored(kind), expected);
        QCOMPARE(f.list(kind).RowCount(),
                 reloaded ? (expected.isEmpty() ? 0 : expected.count(',') + 1) : 2);
        QCOMPARE(f.prompter.questions,
                 caption == "删除全部" ? QStringList{deleteAllQuestion(kind)} : QStringList{});
        QCOMPARE(f.prompter.plains.size(), failing.isEmpty() ? 0 : 1);
        QVERIFY(f.prompter.errors.isEmpty());
        // The other kind is neither changed nor reloaded.
        QCOMPARE(stored(kind == "day" ? "week" : "day"), QStringLiteral("X:已启用,X2:已禁用"));
        QCOMPARE(f.lists.ForKind(otherKind(kind)).RowCount(), 1);
        // A reload leaves no row focused.
        if (reloaded)
            QCOMPARE(f.view(kind).focusedRow(), -1);
    }

    // A listed row whose ID no stored row can have: the command is refused with the ID in an
    // error, nothing is changed and the list is not reloaded.
    void idNoRowCanHaveIsRefused_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("caption");
        QTest::newRow("plan delete") << "day"
                                     << "删除";
        QTest::newRow("plan disable") << "once"
                                      << "禁用";
        QTest::newRow("holiday delete") << "holiday"
                                        << "删除";
        QTest::newRow("holiday enable") << "holiday"
                                        << "启用";
    }
    void idNoRowCanHaveIsRefused() {
        QFETCH(QString, kind);
        QFETCH(QString, caption);
        Fixture f;
        insertRow(kind, "A", kEnabledText, "1");
        f.load(kind);
        auto listedId = [&] {
            return kind == kHoliday ? f.lists.holiday.At(0).id
                                    : f.lists.ForKind(kindOf(kind)).At(0).id;
        };
        // Update changes only the listed copy, setting its ID to 0, which no stored row can have.
        // The stored row A keeps its real ID and stays untouched.
        if (kind == kHoliday)
            f.lists.holiday.Update(0, [](Holiday& h) { h.id = 0; });
        else
            f.lists.ForKind(kindOf(kind)).Update(0, [](Plan& p) { p.id = 0; });
        f.focus(kind, 0);
        f.click(kind, caption);
        QCOMPARE(f.prompter.errors, QStringList{"记录ID无效: 0"});
        QCOMPARE(stored(kind), QStringLiteral("A:已启用"));
        // The listed ID is still 0, so the list was not reloaded after the refusal.
        QCOMPARE(listedId(), 0); // not reloaded
    }

    void afterReloadNothingIsFocused() {
        Fixture f;
        insertRow("day", "A", kEnabledText, "1");
        insertRow("day", "B", kEnabledText, "2");
        f.load("day");
        // Disabling A reloads the list, which clears the focus. The delete and modify that follow
        // find no focused row, so A is kept, and the day editor, created only on demand, never
        // comes into being.
        f.focus("day", 0);
        f.click("day", "禁用");
        QCOMPARE(stored("day"), QStringLiteral("A:已禁用,B:已启用"));
        f.click("day", "删除");
        f.click("day", "修改");
        QCOMPARE(stored("day"), QStringLiteral("A:已禁用,B:已启用"));
        QVERIFY(!f.menus->frmEditDay());
    }

    void enableAllOnAnEmptyList() {
        Fixture f;
        // On an empty list, enable-all asks nothing, reports nothing and leaves the list empty.
        f.click("week", "启用全部");
        QVERIFY(f.prompter.all().isEmpty());
        QCOMPARE(f.lists.week.RowCount(), 0);
    }

    // "试听" hands over the kind and ID of the focused plan, whatever its row.
    void audition() {
        Fixture f;
        // X takes the first ID, so the month plans' IDs are not their row numbers, and a callback
        // that passed a row would fail the comparison.
        QVERIFY(insertPlan(PlanKind::Day, kEnabledText, "X") > 0); // IDs differ from rows
        insertRow("month", "A", kEnabledText, "1");
        const qint64 idB = insertPlan(PlanKind::Month, kEnabledText, "B");
        QVERIFY(idB > 0);
        f.load("month");
        // With no row focused, the audition item hands nothing over.
        f.click("month", "试听");
        QVERIFY(f.auditions.isEmpty());
        f.focus("month", 1);
        f.click("month", "试听");
        f.run("month", "试听");
        // The menu item and the direct command each hand over the month kind and B's stored ID
        // once.
        const QPair<PlanKind, qint64> b{PlanKind::Month, idB};
        QCOMPARE(f.auditions, (QList<QPair<PlanKind, qint64>>{b, b}));
        QCOMPARE(stored("month"), QStringLiteral("A:已启用,B:已启用"));
        // An audition changes no status and writes no log rows.
        QCOMPARE(countRows("select * from tb_Log"), 0);
    }

    // "添加" and "修改" open the kind's one editor with their captions; "修改" fills it first.
    void editors_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("once") << "once"
                              << "一次性定时播放";
        QTest::newRow("day") << "day"
                             << "每天定时播放";
        QTest::newRow("week") << "week"
                              << "每周定时播放";
        QTest::newRow("month") << "month"
                               << "每月定时播放";
        QTest::newRow("holiday") << "holiday"
                                 << "排除节假日";
    }
    void editors() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        Fixture f;
        insertRow(kind, "A", kEnabledText, "1");
        f.load(kind);
        // The editor is created only on demand, so it is null before the first add.
        QVERIFY(!f.editor(kind));
        f.click(kind, "修改"); // no focused row: nothing opens
        QVERIFY(!f.editor(kind));

        f.click(kind, "添加");
        QDialog* e = f.editor(kind);
        QVERIFY(e);
        QCOMPARE(e->parent(), &f.owner);
        QCOMPARE(e->windowTitle(), QStringLiteral("添加: ") + title);
        // The OK button's caption follows the command that opened the editor, and so does the
        // title prefix.
        QCOMPARE(f.okOf(kind)->text(), QStringLiteral("添加"));
        QVERIFY(e->isVisible());
        // The editor is shown without being modal, so the lists stay usable while it is open.
        QVERIFY(!e->isModal());
        const char* nameBox = kind == kHoliday ? "edtHolidayName" : "edtPlanName";
        QVERIFY(child<QLineEdit>(e, nameBox)->text().isEmpty());

        f.focus(kind, 0);
        f.click(kind, "修改");
        QCOMPARE(f.editor(kind), e);
        QCOMPARE(e->windowTitle(), QStringLiteral("修改: ") + title);
        QCOMPARE(f.okOf(kind)->text(), QStringLiteral("修改"));
        QCOMPARE(child<QLineEdit>(e, nameBox)->text(), QStringLiteral("A"));

        // Adding right after modifying shows the same editor, still filled.
        e->close();
        f.click(kind, "添加");
        QCOMPARE(f.editor(kind), e);
        QVERIFY(e->isVisible());
        QCOMPARE(e->windowTitle(), QStringLiteral("添加: ") + title);
        QCOMPARE(child<QLineEdit>(e, nameBox)->text(), QStringLiteral("A"));
        QCOMPARE(f.owner.findChildren<QDialog*>(Qt::FindDirectChildrenOnly).size(), 1);
    }

    // A double click on a row does what "修改" does, on that row; one on empty space opens
    // nothing.
    void doubleClickModifies_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::newRow("day") << "day"
                             << "修改: 每天定时播放";
        QTest::newRow("holiday") << "holiday"
                                 << "修改: 排除节假日";
    }
    void doubleClickModifies() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        Fixture f;
        for (const char* name : {"A", "B", "C"})
            insertRow(kind, name, kEnabledText, "1");
        f.load(kind);
        // The view must be the active window before mouse events can reach it, hence the wait
        // below.
        GridTreeView& v = f.showView(kind);
        QVERIFY(QTest::qWaitForWindowActive(&v));
        auto doubleClick = [&v](const QPoint& at) {
            // Mouse events go to the view's top-level window, and the viewport point is mapped
            // into window coordinates.
            QTest::mouseDClick(v.window()->windowHandle(), Qt::LeftButton, {},
                               v.viewport()->mapTo(v.window(), at));
        };
        // This point, 5 pixels above the viewport's bottom, lies below the three rows, so the
        // double click hits empty space and opens no editor.
        doubleClick(QPoint(40, v.viewport()->height() - 5));
        QVERIFY(!f.editor(kind));

        // The centre of row 1 is B's row, so the editor must be filled with B.
        const QRect row1 = v.visualRect(v.model()->index(1, 0));
        doubleClick(row1.center());
        QDialog* e = f.editor(kind);
        QVERIFY(e);
        QVERIFY(e->isVisible());
        QCOMPARE(e->windowTitle(), title);
        QCOMPARE(f.okOf(kind)->text(), QStringLiteral("修改"));
        const char* nameBox = kind == kHoliday ? "edtHolidayName" : "edtPlanName";
        QCOMPARE(child<QLineEdit>(e, nameBox)->text(), QStringLiteral("B"));
    }

    // The case that lost plans: on a list never clicked, a right click on the third row and
    // "删除" chosen in the menu really open delete that row and no other; after a right click
    // below the rows, "删除" deletes nothing.
    void deleteActsOnTheRightClickedRow_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("row"); // -1: empty space below the rows
        QTest::addColumn<QString>("left");
        QTest::newRow("day, third row") << "day" << 2 << "A:已启用,B:已启用";
        QTest::newRow("day, empty space") << "day" << -1 << "A:已启用,B:已启用,C:已启用";
        QTest::newRow("holiday, third row") << "holiday" << 2 << "A:已启用,B:已启用";
        QTest::newRow("holiday, empty space") << "holiday" << -1 << "A:已启用,B:已启用,C:已启用";
    }
    void deleteActsOnTheRightClickedRow() {
        QFETCH(QString, kind);
        QFETCH(int, row);
        QFETCH(QString, left);
        Fixture f;
        for (const char* name : {"A", "B", "C"})
            insertRow(kind, name, kEnabledText, "1");
        f.load(kind);
        GridTreeView& v = f.showView(kind);
        QVERIFY(QTest::qWaitForWindowActive(&v));
        v.setFocus(Qt::OtherFocusReason); // Qt would make the first row current here
        QMenu* menu = f.menu(kind);
        // The delete item is looked up by object name before the menu is shown, so the timer below
        // can choose it.
        QAction* del = menu->findChild<QAction*>(QStringLiteral("mniDelete") +
                                                 (kind == kHoliday ? "Holiday" : "Day"));
        QVERIFY(del);
        // QMenu runs its own event loop and the right click does not return while the menu is
        // open. A 30 ms timer started when the menu is about to show selects delete and presses
        // Return, the way a user would choose the item.
        connect(menu, &QMenu::aboutToShow, menu, [menu, del] {
            QTimer::singleShot(30, menu, [menu, del] {
                menu->setActiveAction(del);
                QTest::keyClick(menu, Qt::Key_Return);
            });
        });
        QSignalSpy shown(menu, &QMenu::aboutToShow);
        // A row of -1 means the point 5 pixels above the viewport's bottom, below the three rows.
        const QPoint at = row < 0 ? QPoint(40, v.viewport()->height() - 5)
                                  : v.visualRect(v.model()->index(row, 0)).center();
        QTest::mouseClick(v.window()->windowHandle(), Qt::RightButton, {},
                          v.viewport()->mapTo(v.window(), at));
        // The menu opened once, only the right-clicked row is gone, and no row is focused
        // afterwards, whether or not anything was deleted.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(stored(kind), left);
        QCOMPARE(v.focusedRow(), -1);
    }

    void contextMenuOpensOnRequest() {
        Fixture f;
        // Emitting customContextMenuRequested directly must open each list's menu. A zero-delay
        // timer closes the menu so that its event loop returns and the next kind can be tried.
        for (const QString& kind : QStringList{"once", "day", "week", "month", "holiday"}) {
            QMenu* menu = f.menu(kind);
            QSignalSpy shown(menu, &QMenu::aboutToShow);
            QTimer::singleShot(0, menu, [menu] { menu->close(); });
            emit f.view(kind).customContextMenuRequested(QPoint(5, 5));
            QCOMPARE(shown.size(), 1);
        }
    }
};

// QTEST_MAIN supplies main() and the application object. The .moc include is needed because this
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestPlanListMenus)
#include "tst_PlanListMenus.moc"
