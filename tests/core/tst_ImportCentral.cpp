// An import on a player of a central schedule: the rows that pass the checks a single machine
// applies go to the central schedule as one change, the rest are listed as skipped, and the
// local copy is never written; a change the server did not take is refused with its plain text.

#include "TestDatabase.h"
#include "TestReporter.h"
#include "core/PlaybackFixture.h"
#include "core/exchange/ImportWrite.h"
#include "core/model/AuditTrail.h"
#include "core/model/CentralSchedule.h"

#include <QTest>

Q_DECLARE_METATYPE(CentralWrite::Outcome)

namespace {

// Answers every write at once with `outcome`, and keeps what it was asked.
class FakeServer : public CentralSchedule {
public:
    CentralWrite::Outcome outcome = CentralWrite::Outcome::Saved;
    QList<ScheduleChange> changes;

    void write(const ScheduleChange& change, std::shared_ptr<CentralWrite> state) override {
        changes << change;
        {
            const std::lock_guard lock(state->mutex);
            state->outcome = outcome;
            state->changed = outcome == CentralWrite::Outcome::Saved;
            const qsizetype rows =
                change.plans.size() + change.holidays.size() + change.rules.size();
            for (qsizetype i = 0; i < rows; ++i)
                state->newIds << 1000 + i;
        }
        state->done = true;
    }
};

// The server for the test's lifetime.
struct Installed {
    explicit Installed(CentralSchedule* server) { SetCentralSchedule(server); }
    ~Installed() { SetCentralSchedule(nullptr); }
};

ImportRow planRow(PlanKind kind, const QString& name, Status status = Status::Enabled) {
    ImportRow r;
    r.kind = ImportKind::Plan;
    r.plan.kind = kind;
    r.plan.status = status;
    r.plan.name = name;
    r.plan.weekdays = WeekdayBit(1);
    r.plan.begin = QTime(8, 0);
    r.plan.end = QTime(8, 1);
    r.plan.music = QStringLiteral("/m/bell.mp3");
    return r;
}

ImportRow dayRow(ImportKind kind, const QString& name) {
    ImportRow r;
    r.kind = kind;
    r.name = name;
    r.begin = r.end = QDate(2030, 5, 11);
    r.weekday = 3;
    r.schedule = QStringLiteral("考试");
    return r;
}

QStringList localRows() {
    QStringList out;
    for (const char* sql : {"select PlanName from tb_Plan", "select HolidayName from tb_Holiday"})
        for (TSQLiteTable t = QueryTable(QString::fromLatin1(sql)); !t.Eof(); t.Next())
            out << t.FieldAsString(0);
    return out;
}

} // namespace

class TestImportCentral : public QObject {
    Q_OBJECT

    // What the services report: to standard error, as a command's would.
    SystemClock m_reportClock;
    StderrPrompter m_quiet;
    TestReporter m_report{m_reportClock, m_quiet};
private slots:
    // Stored names, a second row of one name (as the preview may leave it after the operator's
    // changes), a failed check, rows marked 已存在 or 不导入: left out. A plan of a name another
    // list has, and each row's status, go as they are.
    void rowsGoAsOneChange() {
        TempDataFolder folder;
        QVERIFY(StorePlan(StoredPlan{PlanKind::Day, QStringLiteral("早操"), QStringLiteral("每天"),
                                     "06:00:00", "06:10:00", "/m/a.mp3"}) > 0);
        StoreHoliday(QStringLiteral("寒假"), Status::Enabled, "2030-01-20", "2030-02-20");
        const QStringList before = localRows();
        ImportRow marked = planRow(PlanKind::Day, QStringLiteral("已标记"));
        marked.exists = true;
        ImportRow holiday = dayRow(ImportKind::Holiday, QStringLiteral("校庆"));
        holiday.status = Status::Disabled;
        const QList<ImportRow> rows{
            planRow(PlanKind::Day, QStringLiteral("课间操"), Status::Disabled),
            planRow(PlanKind::Day, QStringLiteral("早操")),
            planRow(PlanKind::Day, QStringLiteral("午休")),
            planRow(PlanKind::Day, QStringLiteral("午休")),
            planRow(PlanKind::Week, QStringLiteral("午休")),
            planRow(PlanKind::Day, QStringLiteral(" ")),
            marked,
            dayRow(ImportKind::Skip, QStringLiteral("不要")),
            holiday,
            dayRow(ImportKind::Holiday, QStringLiteral("寒假")),
            dayRow(ImportKind::MakeUpWorkday, QStringLiteral("补课")),
            dayRow(ImportKind::SpecialSchedule, QStringLiteral("补课")),
        };
        FakeServer server;
        Installed installed(&server);
        const ImportWritten written =
            WriteImportRows(TestDb(), m_report.reporter, rows, nullptr, Actor::LocalWindow());

        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(written.added, 5);
        QCOMPARE(written.skipped.size(), 5);
        QVERIFY2(written.skipped.filter(QStringLiteral("同名的记录已存在")).size() == 4,
                 qPrintable(written.skipped.join('\n')));
        QCOMPARE(server.changes.size(), 1);
        const ScheduleChange& c = server.changes.first();
        QCOMPARE(c.action, ScheduleAction::AddRows);
        QStringList plans;
        for (const Plan& p : c.plans)
            plans << QStringLiteral("%1 %2 %3").arg(KindText(p.kind), p.name, StatusText(p.status));
        QCOMPARE(plans, (QStringList{KindText(PlanKind::Day) + QStringLiteral(" 课间操 ") +
                                         StatusText(Status::Disabled),
                                     KindText(PlanKind::Day) + QStringLiteral(" 午休 ") +
                                         StatusText(Status::Enabled),
                                     KindText(PlanKind::Week) + QStringLiteral(" 午休 ") +
                                         StatusText(Status::Enabled)}));
        QCOMPARE(c.holidays.size(), 1);
        QCOMPARE(c.holidays.first().name, QStringLiteral("校庆"));
        QCOMPARE(c.holidays.first().status, Status::Disabled);
        QCOMPARE(c.rules.size(), 1);
        QCOMPARE(c.rules.first().kind, DayRuleKind::MakeUpWorkday);
        QCOMPARE(c.rules.first().weekday, 3);
        // The rows come back through the player's catch-up, not from here.
        QCOMPARE(localRows(), before);
    }

    void refusalWritesNothing_data() {
        QTest::addColumn<CentralWrite::Outcome>("outcome");
        QTest::addColumn<QString>("text");
        QTest::newRow("unreachable")
            << CentralWrite::Outcome::Unreachable << CentralUnreachableText();
        QTest::newRow("refused") << CentralWrite::Outcome::Refused << CentralRefusedText();
        QTest::newRow("uncertain") << CentralWrite::Outcome::Uncertain << CentralUncertainText();
    }
    void refusalWritesNothing() {
        QFETCH(CentralWrite::Outcome, outcome);
        QFETCH(QString, text);
        TempDataFolder folder;
        StoreHoliday(QStringLiteral("寒假"), Status::Enabled, "2030-01-20", "2030-02-20");
        const QStringList before = localRows();
        FakeServer server;
        server.outcome = outcome;
        Installed installed(&server);
        const ImportWritten written =
            WriteImportRows(TestDb(), m_report.reporter,
                            {planRow(PlanKind::Day, QStringLiteral("课间操")),
                             planRow(PlanKind::Day, QStringLiteral(" ")),
                             dayRow(ImportKind::Holiday, QStringLiteral("校庆"))},
                            nullptr, Actor::LocalWindow());
        QCOMPARE(written.error, text);
        QCOMPARE(written.added, 0);
        QCOMPARE(written.skipped, QStringList());
        QCOMPARE(server.changes.size(), 1);
        QCOMPARE(localRows(), before);
        QList<AuditEntry> audit;
        QVERIFY(ListAudit(TestDb(), 10, &audit));
        QCOMPARE(audit.size(), 0);
    }

    // Nothing left to add: no change is sent.
    void nothingToAddSendsNothing() {
        TempDataFolder folder;
        FakeServer server;
        Installed installed(&server);
        const ImportWritten written = WriteImportRows(
            TestDb(), m_report.reporter,
            {planRow(PlanKind::Day, QStringLiteral(" ")), dayRow(ImportKind::Skip, "x")}, nullptr,
            Actor::LocalWindow());
        QVERIFY(written.ok());
        QCOMPARE(written.added, 0);
        QCOMPARE(written.skipped.size(), 1);
        QCOMPARE(server.changes.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestImportCentral)
#include "tst_ImportCentral.moc"
