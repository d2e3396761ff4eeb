// The audit trail: every change through the editing services writes one row naming the actor,
// with the row before and after, in the same transaction as the change; a refused or failed
// edit writes none. The table is added with the first change.

#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "core/model/AuditTrail.h"
#include "core/model/DayRuleEditing.h"
#include "core/model/PlanEditing.h"
#include "core/model/uPlanLists.h"
#include "core/storage/AccessSchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// A valid day plan used as the base for the edits; tests change copies of it for second or invalid
// plans.
Plan morning() {
    Plan p;
    p.kind = PlanKind::Day;
    p.name = QStringLiteral("早操");
    p.begin = QTime(7, 30);
    p.end = QTime(7, 45);
    p.music = QStringLiteral("/m/a.mp3");
    return p;
}

// Text that is not a JSON object gives an empty object, so value() is undefined and the compares
// fail instead of crashing.
QJsonObject json(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// On a failed listing this returns one sentinel entry, so isEmpty and size checks fail instead of
// passing on an empty list.
QList<AuditEntry> audit(int limit = 100) {
    QList<AuditEntry> entries;
    if (!ListAudit(TestDb(), limit, &entries))
        return {{0, "ListAudit failed", {}, {}, {}, {}, {}}};
    return entries;
}

// Counts plan rows in the table itself, apart from the in-memory lists.
int planCount() {
    return QueryTable(QStringLiteral("select count(*) from tb_Plan")).FieldAsString(0).toInt();
}

} // namespace

class TestAuditTrail : public QObject {
    Q_OBJECT
private:
    // Held by pointer so init can make fresh ones for every test and cleanup can drop them, the
    // prompter before the folder.
    std::unique_ptr<TempDataFolder> m_data;
    std::unique_ptr<FakePrompter> m_prompter;
    // The web actor's user and address must appear unchanged in each row it causes.
    const Actor m_web{QStringLiteral("张三"), QStringLiteral("192.0.2.7")};

private slots:
    // A new data folder and database per test, so each starts without an audit table.
    void init() {
        m_data = std::make_unique<TempDataFolder>();
        m_prompter = std::make_unique<FakePrompter>();
        QVERIFY(OpenDatabase());
    }
    void cleanup() {
        m_prompter.reset();
        m_data.reset();
    }

    void planEditsWriteOneRowEach() {
        PlanLists lists{TestDb()};
        PlanEditing editing(lists, m_web, m_prompter->reporter);
        bool present = true;
        // Before the first change the table is absent, and listing the trail then yields no rows.
        QVERIFY(AuditTablePresent(TestDb(), &present));
        QVERIFY(!present);
        QVERIFY(audit().isEmpty());

        QVERIFY(editing.AddPlan(morning()).ok);
        QList<AuditEntry> rows = audit();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).user, m_web.user);
        QCOMPARE(rows.at(0).address, m_web.address);
        QCOMPARE(rows.at(0).action, QStringLiteral("添加计划"));
        QVERIFY(rows.at(0).before.isEmpty());
        QCOMPARE(json(rows.at(0).after).value("PlanName").toString(), QStringLiteral("早操"));
        // The time is stored as text in yyyy-MM-dd HH:mm:ss form.
        QVERIFY(QDateTime::fromString(rows.at(0).time, "yyyy-MM-dd HH:mm:ss").isValid());

        // The plan is taken from the list so it carries the ID the database gave it; before and
        // after must show the same ID.
        Plan changed = lists.day.At(0);
        changed.name = QStringLiteral("早操二");
        changed.end = QTime(7, 50);
        QVERIFY(editing.ModifyPlan(changed).ok);
        rows = audit();
        QCOMPARE(rows.size(), 2);
        const AuditEntry& modified = rows.at(0); // newest first
        QCOMPARE(modified.action, QStringLiteral("修改计划"));
        QCOMPARE(json(modified.before).value("PlanName").toString(), QStringLiteral("早操"));
        // Times are stored with seconds, as "07:45:00".
        QCOMPARE(json(modified.before).value("EndTime").toString(), QStringLiteral("07:45:00"));
        QCOMPARE(json(modified.after).value("PlanName").toString(), QStringLiteral("早操二"));
        QCOMPARE(json(modified.after).value("EndTime").toString(), QStringLiteral("07:50:00"));
        QCOMPARE(json(modified.after).value("ID"), json(modified.before).value("ID"));

        // The status change and the delete each add one row; the delete keeps the plan in before
        // and leaves after empty.
        QVERIFY(editing.SetPlanStatus(PlanKind::Day, changed.id, Status::Disabled));
        QVERIFY(editing.DeletePlan(PlanKind::Day, changed.id));
        rows = audit();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(1).action, QStringLiteral("设置计划状态"));
        QVERIFY(json(rows.at(1).before).value("Status") != json(rows.at(1).after).value("Status"));
        QCOMPARE(rows.at(0).action, QStringLiteral("删除计划"));
        QCOMPARE(json(rows.at(0).before).value("PlanName").toString(), QStringLiteral("早操二"));
        QVERIFY(rows.at(0).after.isEmpty());
        // The limit caps the count and keeps the newest rows.
        QCOMPARE(audit(2).size(), 2);
        QCOMPARE(audit(2).at(0).id, rows.at(0).id);
    }

    // Several rows at once: one audit row holding all of them.
    void bulkEditWritesOneRow() {
        PlanLists lists{TestDb()};
        // Actor::LocalWindow has a fixed user text and an empty address.
        PlanEditing editing(lists, Actor::LocalWindow(), m_prompter->reporter);
        Plan second = morning();
        second.name = QStringLiteral("午休");
        QVERIFY(editing.AddPlan(morning()).ok);
        QVERIFY(editing.AddPlan(second).ok);
        // Deleting all day plans writes one row whose before is a JSON array of every deleted
        // plan, two here.
        QVERIFY(editing.DeleteAllPlans(PlanKind::Day));
        const QList<AuditEntry> rows = audit();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).user, QStringLiteral("本机窗口"));
        QVERIFY(rows.at(0).address.isEmpty());
        QCOMPARE(rows.at(0).action, QStringLiteral("删除全部计划"));
        const QJsonDocument before = QJsonDocument::fromJson(rows.at(0).before.toUtf8());
        QVERIFY(before.isArray());
        QCOMPARE(before.array().size(), 2);
    }

    void refusedEditsWriteNone() {
        PlanLists lists{TestDb()};
        PlanEditing editing(lists, m_web, m_prompter->reporter);
        QVERIFY(editing.AddPlan(morning()).ok);
        const Plan stored = lists.day.At(0);
        QCOMPARE(audit().size(), 1);

        Plan nameless = morning();
        nameless.name.clear();
        QVERIFY(!editing.AddPlan(nameless).ok);                 // the editor's check
        QVERIFY(!editing.AddPlan(morning()).ok);                // the name is taken
        QVERIFY(!editing.ModifyPlan(nameless).ok);              // the check again
        QVERIFY(!editing.DeletePlan(PlanKind::Day, 0));         // no such row ID
        // A call that changes no row still returns true but writes no audit row.
        QVERIFY(editing.DeleteAllHolidays());                   // no holidays: nothing changed
        QVERIFY(editing.DeletePlan(PlanKind::Week, stored.id)); // another kind: nothing
        QVERIFY(editing.DeletePlan(PlanKind::Day, stored.id));
        Plan gone = stored;
        gone.name = QStringLiteral("新名字");
        // Modifying a plan that was deleted returns this message and writes nothing.
        QCOMPARE(editing.ModifyPlan(gone).message, QStringLiteral("修改失败！此记录已被删除。"));
        const QList<AuditEntry> rows = audit();
        // Only the first add and the real delete left rows, newest first.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(0).action, QStringLiteral("删除计划"));
        QCOMPARE(rows.at(1).action, QStringLiteral("添加计划"));
    }

    // An audit row that cannot be written undoes the change, also inside a caller's
    // transaction, which stays open.
    void auditFailureUndoesChange_data() {
        QTest::addColumn<bool>("outer");
        QTest::newRow("own transaction") << false;
        QTest::newRow("inside a transaction") << true;
    }
    // The audit table made here has CHECK (0) on Action, so every insert into it fails; since it
    // exists before the first change, the edit writes into it.
    void auditFailureUndoesChange() {
        QFETCH(bool, outer);
        // A trail that refuses every row.
        QVERIFY(ExecuteSQL("CREATE TABLE tb_Audit (ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                           "Time TEXT, UserName TEXT, Address TEXT, Action TEXT CHECK (0), "
                           "Before TEXT, After TEXT)"));
        if (outer)
            QVERIFY(ExecuteSQL("BEGIN IMMEDIATE;"));
        PlanLists lists{TestDb()};
        PlanEditing editing(lists, m_web, m_prompter->reporter);
        // The failed audit row takes the plan insert with it: no plan stays, and exactly one plain
        // message reports the failure.
        QVERIFY(!editing.AddPlan(morning()).ok);
        QCOMPARE(planCount(), 0);
        QCOMPARE(m_prompter->plains.size(), 1); // the failure is shown
        // With a caller's transaction the failure undoes only the edit and leaves that transaction
        // open; without one nothing stays open.
        QCOMPARE(TransactionOpen(), outer);
        if (outer)
            QVERIFY(ExecuteSQL("COMMIT;"));
        // Committing the caller's transaction afterwards still stores no plan.
        QCOMPARE(planCount(), 0);
    }

    // Inside a caller's transaction the change and its row are committed with it.
    void joinsCallersTransaction() {
        PlanLists lists{TestDb()};
        PlanEditing editing(lists, m_web, m_prompter->reporter);
        // The edit joins the open transaction instead of committing on its own, so the rollback
        // removes both the plan and its audit row.
        QVERIFY(ExecuteSQL("BEGIN IMMEDIATE;"));
        QVERIFY(editing.AddPlan(morning()).ok);
        QVERIFY(TransactionOpen());
        QVERIFY(ExecuteSQL("ROLLBACK;"));
        QCOMPARE(planCount(), 0);
        QVERIFY(audit().isEmpty());
    }

    void holidayAndRuleEdits() {
        PlanLists lists{TestDb()};
        PlanEditing plans(lists, m_web, m_prompter->reporter);
        DayRuleEditing rules(lists, m_web, m_prompter->reporter);
        QVERIFY(plans
                    .AddHoliday({0, Status::Unknown, QStringLiteral("国庆"), QDate(2024, 10, 1),
                                 QDate(2024, 10, 7)})
                    .ok);
        DayRule rule;
        rule.name = QStringLiteral("调休");
        rule.kind = DayRuleKind::MakeUpWorkday;
        rule.begin = rule.end = QDate(2024, 10, 12);
        rule.weekday = 1;
        // With no rule table yet, deleting all rules succeeds and writes no row, so the trail
        // below still holds three.
        QVERIFY(rules.DeleteAllRules()); // no rule table yet: nothing changed
        QVERIFY(rules.AddRule(rule).ok);
        // The rule's id comes from the list, filled by the add.
        QVERIFY(rules.SetRuleStatus(lists.rules.At(0).id, Status::Disabled));
        // Newest first: the status change, then the rule add, then the holiday add.
        const QList<AuditEntry> rows = audit();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(2).action, QStringLiteral("添加节假日"));
        QCOMPARE(json(rows.at(2).after).value("HolidayName").toString(), QStringLiteral("国庆"));
        QCOMPARE(rows.at(1).action, QStringLiteral("添加规则"));
        QCOMPARE(json(rows.at(1).after).value("RuleName").toString(), QStringLiteral("调休"));
        QCOMPARE(rows.at(0).action, QStringLiteral("设置规则状态"));
        QCOMPARE(json(rows.at(0).before).value("RuleName").toString(), QStringLiteral("调休"));
    }
};

QTEST_GUILESS_MAIN(TestAuditTrail)
#include "tst_AuditTrail.moc"
