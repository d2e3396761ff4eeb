// Edits on a player started from the command line (no [Central] in its settings) reach the
// central server through the player's engine, with a real PostgreSQL server and two real players
// of one zone: a window's editing service attached to the engine adds and changes plans there;
// the import command writes a file's rows there in one transaction (a row the server refuses
// leaves none), also from a folder that names the server only in its settings; an edit the
// window gave up waiting for is rolled back; with the server stopped both are refused with the
// plain message.

#include "PgServer.h"
#include "PlayerProcesses.h"
#include "TestDatabase.h"
#include "TestReporter.h"
#include "core/PlaybackFixture.h"
#include "core/exchange/CsvExchange.h"
#include "core/model/AuditTrail.h"
#include "core/model/PlanEditing.h"
#include "core/model/ScheduleChangeData.h"
#include "core/model/uPlanLists.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "platform/EngineCampus.h"
#include "platform/EngineCentralSchedule.h"
#include "platform/EngineInterface.h"
#include "platform/EngineLink.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

const QString kZone = QStringLiteral("甲");
const QString kEditor = QStringLiteral("一号楼");
const QString kPeer = QStringLiteral("二号楼");

Plan dayPlan(const QString& name, Status status = Status::Enabled) {
    Plan p;
    p.kind = PlanKind::Day;
    p.status = status;
    p.name = name;
    p.begin = QTime(23, 40);
    p.end = QTime(23, 41);
    p.music = QStringLiteral("/m/bell.mp3");
    return p;
}

} // namespace

class TestCentralRoutes : public QObject {
    Q_OBJECT
private:
    PgServer m_server;
    QTemporaryDir m_home, m_seed, m_editorDir, m_peerDir, m_files;
    QProcess m_editor, m_peer;

    PlayerProcesses::Run program(const QString& dataDir, const QStringList& args) {
        return PlayerProcesses::program(m_home.path(), dataDir, args);
    }

    // Runs f with the editor's data folder open in this process and the editor's engine as its
    // central schedule, as a window attached to that engine has them. False when the engine
    // cannot be reached or follows no central schedule.
    template <class F> bool throughEngine(F f) {
        EngineClient client;
        QString error;
        if (!client.connectTo(m_editorDir.path(), 5000, &error)) {
            qWarning("engine: %s", qPrintable(error));
            return false;
        }
        if (!EngineCentralSchedule::EngineFollowsCentral(client))
            return false;
        SetDataFolderOverride(m_editorDir.path());
        EngineCentralSchedule central(client);
        SetCentralSchedule(&central);
        PlanLists lists{TestDb()};
        SystemClock clock;
        StderrPrompter prompter;
        TestReporter messages(clock, prompter);
        f(lists, messages.reporter);
        SetCentralSchedule(nullptr);
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        return true;
    }

    // A CSV file as the program exports it, of these rows.
    QString csvFile(const QString& name, const StoredRows& rows) {
        const QString path = QDir(m_files.path()).filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(ExportCsv(rows)) < 0)
            return {};
        return path;
    }

    // The campus as an attached window reads it through the editor's engine: the reader runs on
    // a thread of its own while this thread's event loop brings the answer.
    struct Campus {
        bool ok = false;
        QList<CampusPlayer> players;
        QString error;
    };
    Campus campusThroughEngine() {
        EngineClient client;
        QString error;
        if (!client.connectTo(m_editorDir.path(), 5000, &error))
            return {false, {}, error};
        const auto read = EngineCampusReader(client);
        Campus campus;
        std::atomic_bool done{false};
        std::thread worker([&] {
            campus.ok = read(&campus.players, &campus.error);
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done.load(); }, 20000))
            qWarning("the campus read has not returned");
        worker.join();
        return campus;
    }

    QStringList audit(const QString& dataDir) {
        return PlayerProcesses::localColumn(
            dataDir, QStringLiteral("select UserName || '|' || Action from tb_Audit"));
    }

    static QStringList localRows(const QString& dataDir) {
        return PlayerProcesses::localColumn(
                   dataDir, QStringLiteral("select PlanName || '|' || Status from tb_Plan")) +
               PlayerProcesses::holidaysOf(dataDir) +
               PlayerProcesses::localColumn(dataDir,
                                            QStringLiteral("select RuleName from tb_DayRule"));
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_server.create(&error), qPrintable(error));
        QVERIFY(HeadlessProcess::makeRuntimeFolder(m_home.path()));
        // This process reaches the players' engines through the same runtime folder.
        qputenv("XDG_RUNTIME_DIR", QDir(m_home.path()).filePath("runtime").toLocal8Bit());

        SetDataFolderOverride(m_seed.path());
        QVERIFY(StorePlan(dayPlan(QStringLiteral("早操"))) > 0);
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        const auto init =
            program(m_seed.path(), {"--central-init", m_server.connInfo(), "--zone", kZone});
        QVERIFY2(init.code == 0, qPrintable(init.errors));

        QVERIFY(PlayerProcesses::start(
            m_editor, m_home.path(), m_editorDir.path(),
            PlayerProcesses::playerArgs(m_server.connInfo(), kZone, kEditor)));
        QVERIFY(
            PlayerProcesses::start(m_peer, m_home.path(), m_peerDir.path(),
                                   PlayerProcesses::playerArgs(m_server.connInfo(), kZone, kPeer)));
        for (const QTemporaryDir* d : {&m_editorDir, &m_peerDir})
            QTRY_COMPARE_WITH_TIMEOUT(PlayerProcesses::planNamesOf(d->path()),
                                      QStringList{QStringLiteral("早操")}, 20000);
    }

    void cleanupTestCase() {
        PlayerProcesses::stop(m_editor);
        PlayerProcesses::stop(m_peer);
        m_server.stop();
        const QString logs = PlayerProcesses::playerLog(m_editorDir.path()) +
                             PlayerProcesses::playerLog(m_peerDir.path());
        QVERIFY2(!logs.contains("dbname="), qPrintable(logs));
    }

    // A plan added and then disabled by an editing service attached to the engine: on the server
    // for the zone, in the peer's copy within a second, in the editor's copy under the central
    // id when the service returns, with the editor's audit rows.
    void editThroughEngineReachesServerAndPeer() {
        EditOutcome added;
        bool disabled = false;
        QVERIFY(throughEngine([&](PlanLists& lists, Reporter& reporter) {
            PlanEditing editing(lists, Actor::LocalWindow(), reporter);
            added = editing.AddPlan(dayPlan(QStringLiteral("窗口铃")));
            GetPlanList(lists.day, PlanKind::Day);
            for (int row = 0; row < lists.day.RowCount(); ++row)
                if (lists.day.At(row).name == QStringLiteral("窗口铃"))
                    disabled = editing.SetPlanStatus(PlanKind::Day, lists.day.At(row).id,
                                                     Status::Disabled);
        }));
        QVERIFY2(added.ok, qPrintable(added.message));
        QVERIFY(disabled);
        QCOMPARE(m_server.query("SELECT array_to_string(zones, ',') || '|' || status FROM tpm_plan"
                                " WHERE planname = '窗口铃'"),
                 kZone + '|' + StatusText(Status::Disabled));
        const QString centralId =
            m_server.query("SELECT id FROM tpm_plan WHERE planname = '窗口铃'");
        QCOMPARE(PlayerProcesses::localColumn(
                     m_editorDir.path(), QStringLiteral("select ID || '|' || Status from tb_Plan"
                                                        " where PlanName = '窗口铃'")),
                 QStringList{centralId + '|' + StatusText(Status::Disabled)});
        QTRY_VERIFY_WITH_TIMEOUT(
            localRows(m_peerDir.path())
                .contains(QStringLiteral("窗口铃|%1").arg(StatusText(Status::Disabled))),
            1000);
        QCOMPARE(audit(m_editorDir.path()), (QStringList{QStringLiteral("本机窗口|添加计划"),
                                                         QStringLiteral("本机窗口|设置计划状态")}));
    }

    // `--import --yes` on the editor's data folder: the rows that pass the checks go to the
    // server (plans for this zone, each with its status) and reach the peer; a row that fails a
    // check, one stored already and a second row of one name are left out as on a single
    // machine; each added row has its audit row. A calendar file goes the same way.
    void importReachesServerAndPeer() {
        StoredRows rows;
        rows.plans = {dayPlan(QStringLiteral("课间操"), Status::Disabled),
                      dayPlan(QStringLiteral("早操")), // stored already
                      dayPlan(QStringLiteral("午休")), dayPlan(QStringLiteral("午休")),
                      dayPlan(QStringLiteral("  "))}; // no name: fails the editor's check
        rows.holidays = {Holiday{0, Status::Enabled, QStringLiteral("校庆"), QDate(2030, 5, 1),
                                 QDate(2030, 5, 3)}};
        DayRule rule;
        rule.status = Status::Enabled;
        rule.name = QStringLiteral("补课");
        rule.kind = DayRuleKind::MakeUpWorkday;
        rule.begin = rule.end = QDate(2030, 5, 11);
        rule.weekday = 3;
        rows.rules = {rule};
        const QString csv = csvFile("rows.csv", rows);
        QVERIFY(!csv.isEmpty());
        const auto run = program(m_editorDir.path(), {"--import", csv, "--yes"});
        QVERIFY2(run.code == 0, qPrintable(run.errors));
        QVERIFY2(run.out.contains(QStringLiteral("已添加 4 条")), qPrintable(run.out));
        QVERIFY2(run.errors.contains(QStringLiteral("与第4行同名")), qPrintable(run.errors));

        QCOMPARE(m_server.query("SELECT string_agg(planname || '|' || status || '|' ||"
                                " array_to_string(zones, ','), ',' ORDER BY id) FROM tpm_plan"
                                " WHERE planname IN ('课间操', '午休')"),
                 QStringLiteral("课间操|%1|%2,午休|%3|%2")
                     .arg(StatusText(Status::Disabled), kZone, StatusText(Status::Enabled)));
        QCOMPARE(m_server.query("SELECT count(*) FROM tpm_plan WHERE planname = '早操'"), "1");
        for (const QTemporaryDir* d : {&m_editorDir, &m_peerDir}) {
            QTRY_VERIFY_WITH_TIMEOUT(localRows(d->path()).contains(QStringLiteral("补课")), 1000);
            const QStringList have = localRows(d->path());
            for (const QString& row :
                 {QStringLiteral("课间操|%1").arg(StatusText(Status::Disabled)),
                  QStringLiteral("午休|%1").arg(StatusText(Status::Enabled)),
                  QStringLiteral("校庆")})
                QVERIFY2(have.contains(row), qPrintable(have.join(',')));
        }
        const QStringList trail = audit(m_editorDir.path());
        QCOMPARE(trail.count(QStringLiteral("本机命令行|导入计划")), 2);
        QCOMPARE(trail.count(QStringLiteral("本机命令行|导入节假日")), 1);
        QCOMPARE(trail.count(QStringLiteral("本机命令行|导入规则")), 1);

        const QString ics = QDir(m_files.path()).filePath("2030.ics");
        QFile f(ics);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20301001\r\nDTEND;VALUE=DATE:20301004\r\n"
                "SUMMARY:国庆节 休\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20301012\r\nSUMMARY:国庆节 班\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n");
        f.close();
        const auto calendar = program(m_editorDir.path(), {"--import", ics, "--yes"});
        QVERIFY2(calendar.code == 0, qPrintable(calendar.errors));
        QCOMPARE(m_server.query("SELECT holidayname || '|' || begindate || '|' || enddate"
                                " FROM tpm_holiday WHERE holidayname = '国庆节'"),
                 QStringLiteral("国庆节|2030-10-01|2030-10-03"));
        QCOMPARE(m_server.query("SELECT count(*) FROM tpm_day_rule WHERE rulename LIKE '国庆节%'"),
                 "1");
        QTRY_VERIFY_WITH_TIMEOUT(
            PlayerProcesses::holidaysOf(m_peerDir.path()).contains(QStringLiteral("国庆节")), 1000);
    }

    // A row the server refuses (a trigger of the test's own) after the plans were inserted: the
    // import is refused with the plain text and no row of it is anywhere.
    void importIsAllOrNone() {
        QString error;
        QVERIFY2(
            m_server.sql("CREATE FUNCTION tpm_test_refuse() RETURNS trigger AS $$ BEGIN"
                         " IF NEW.holidayname = '坏假期' THEN RAISE EXCEPTION 'refused'; END IF;"
                         " RETURN NEW; END $$ LANGUAGE plpgsql;"
                         " CREATE TRIGGER tpm_test_refuse BEFORE INSERT ON tpm_holiday"
                         " FOR EACH ROW EXECUTE FUNCTION tpm_test_refuse();",
                         nullptr, &error),
            qPrintable(error));
        StoredRows rows;
        rows.plans = {dayPlan(QStringLiteral("好计划"))};
        rows.holidays = {Holiday{0, Status::Enabled, QStringLiteral("好假期"), QDate(2031, 1, 1),
                                 QDate(2031, 1, 2)},
                         Holiday{0, Status::Enabled, QStringLiteral("坏假期"), QDate(2031, 2, 1),
                                 QDate(2031, 2, 2)}};
        const QStringList auditBefore = audit(m_editorDir.path());
        const auto run =
            program(m_editorDir.path(), {"--import", csvFile("bad.csv", rows), "--yes"});
        QVERIFY(m_server.sql("DROP TRIGGER tpm_test_refuse ON tpm_holiday;", nullptr, &error));
        QCOMPARE(run.code, 2);
        QVERIFY2(run.errors.contains(CentralRefusedText()), qPrintable(run.errors));
        QCOMPARE(
            m_server.query("SELECT count(*) FROM tpm_plan WHERE planname = '好计划'") +
                m_server.query("SELECT count(*) FROM tpm_holiday WHERE holidayname LIKE '%假期'"),
            "00");
        QTest::qWait(500); // a catch-up has had its time
        for (const QTemporaryDir* d : {&m_editorDir, &m_peerDir})
            QVERIFY(!localRows(d->path()).join(',').contains(QStringLiteral("好")));
        QCOMPARE(audit(m_editorDir.path()), auditBefore);
    }

    // The engine reads the campus for a window that has no connection string: both players of
    // the zone, with their contact.
    void campusReadThroughEngine() {
        const Campus campus = campusThroughEngine();
        QVERIFY2(campus.ok, qPrintable(campus.error));
        QStringList names;
        for (const CampusPlayer& p : campus.players) {
            names << p.zone + ' ' + p.name;
            QVERIFY2(p.lastContact.isValid() && p.silentFor >= 0 && !IsSilent(p),
                     qPrintable(p.name));
        }
        names.sort();
        QCOMPARE(names, (QStringList{kZone + ' ' + kEditor, kZone + ' ' + kPeer}));
    }

    // Refused at once, with nothing written: bytes that are no change, sent to the editor's
    // engine; a whole change sent to an engine that follows no central schedule.
    void engineRefusesWhatItCannotWrite() {
        QTemporaryDir plainDir;
        QProcess plain;
        QVERIFY(PlayerProcesses::start(plain, m_home.path(), plainDir.path(), {"--headless"}));
        const auto answer = [](const QString& dataDir, const QByteArray& bytes, bool follows) {
            EngineClient client;
            QString error;
            // A player just started opens its socket after its data.
            QDeadlineTimer deadline(10000);
            while (!client.connectTo(dataDir, 2000, &error) && !deadline.hasExpired())
                QTest::qWait(100);
            if (!client.live())
                return QStringLiteral("not reached: ") + error;
            if (client.replica()->followsCentral() != follows)
                return QStringLiteral("follows: %1").arg(client.replica()->followsCentral());
            QSignalSpy written(client.replica(), &EngineReplica::scheduleWritten);
            client.replica()->writeSchedule(7, bytes);
            if (!written.wait(3000))
                return QStringLiteral("no answer");
            const auto reply = written.first().at(1).value<CentralReply>();
            return QStringLiteral("%1 %2 %3")
                .arg(written.first().at(0).toULongLong())
                .arg(int(reply.outcome()))
                .arg(reply.changed());
        };
        const QString refused = QStringLiteral("7 %1 0").arg(int(CentralOutcomeEnum::Refused));
        QCOMPARE(answer(m_editorDir.path(), "no change", true), refused);
        ScheduleChange change;
        change.action = ScheduleAction::Add;
        change.plan = dayPlan(QStringLiteral("无中心"));
        QCOMPARE(answer(plainDir.path(), ScheduleChangeData(change), false), refused);
        PlayerProcesses::stop(plain);
        QCOMPARE(m_server.query("SELECT count(*) FROM tpm_plan WHERE planname = '无中心'"), "0");
        QCOMPARE(PlayerProcesses::planNamesOf(plainDir.path()), QStringList());
    }

    // With no engine running on a data folder that names the server in its settings, an import
    // goes to the server for the settings' zone, and the players of the zone take it.
    void importBySettingsReachesServer() {
        QTemporaryDir settingsOnly;
        SetDataFolderOverride(settingsOnly.path()); // a player's folder holds its copy
        QVERIFY(OpenDatabase());
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        QFile ini(QDir(settingsOnly.path()).filePath("Config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        QVERIFY(ini.write(QStringLiteral("[Central]\r\nConnInfo=%1\r\nZone=%2\r\nPlayer=三号楼\r\n")
                              .arg(m_server.connInfo(), kZone)
                              .toUtf8()) > 0);
        ini.close();
        StoredRows rows;
        rows.plans = {dayPlan(QStringLiteral("设置导入"))};
        const auto run =
            program(settingsOnly.path(), {"--import", csvFile("settings.csv", rows), "--yes"});
        QVERIFY2(run.code == 0, qPrintable(run.errors));
        QCOMPARE(m_server.query("SELECT array_to_string(zones, ',') FROM tpm_plan"
                                " WHERE planname = '设置导入'"),
                 kZone);
        for (const QTemporaryDir* d : {&m_editorDir, &m_peerDir})
            QTRY_VERIFY_WITH_TIMEOUT(
                PlayerProcesses::planNamesOf(d->path()).contains(QStringLiteral("设置导入")), 2000);
        QVERIFY2(!(run.out + run.errors).contains("dbname="), qPrintable(run.out + run.errors));
    }

    // A window that gave up waiting for an edit (the server held it behind a lock) tells the
    // engine so: once the lock is gone the engine's writer rolls the edit back, and the plan is
    // nowhere, as the window told its user.
    void abandonedEditIsRolledBack() {
        const QString lockHeld =
            QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation"
                           " WHERE c.relname = 'tpm_plan' AND l.mode = 'ExclusiveLock'"
                           " AND l.granted");
        QString lockError;
        std::thread holder([&] {
            m_server.sql("BEGIN; LOCK TABLE tpm_plan IN EXCLUSIVE MODE; SELECT pg_sleep(6);"
                         " COMMIT;",
                         nullptr, &lockError);
        });
        const bool locked = QTest::qWaitFor([&] { return m_server.query(lockHeld) == "1"; }, 10000);
        EditOutcome added;
        const bool reached = locked && throughEngine([&](PlanLists& lists, Reporter& reporter) {
                                 added = PlanEditing(lists, Actor::LocalWindow(), reporter)
                                             .AddPlan(dayPlan(QStringLiteral("放弃的铃")));
                                 QTest::qWait(500); // the window's event loop runs on, as it would
                             });
        holder.join();
        QVERIFY2(locked, qPrintable(lockError));
        QVERIFY(reached);
        QVERIFY(!added.ok);
        QCOMPARE(added.message, CentralUncertainText());
        QTest::qWait(1500); // the writer has had the server again
        QCOMPARE(m_server.query("SELECT count(*) FROM tpm_plan WHERE planname = '放弃的铃'"), "0");
        for (const QTemporaryDir* d : {&m_editorDir, &m_peerDir})
            QVERIFY(!PlayerProcesses::planNamesOf(d->path()).contains(QStringLiteral("放弃的铃")));
    }

    // The server stopped: an edit through the engine and an import are refused with the plain
    // message, and the local copy stays as it was.
    void serverDownRefusesEditAndImport() {
        const QStringList before = localRows(m_editorDir.path());
        QString error;
        QVERIFY2(m_server.stop(&error), qPrintable(error));

        EditOutcome added;
        QVERIFY(throughEngine([&](PlanLists& lists, Reporter& reporter) {
            added = PlanEditing(lists, Actor::LocalWindow(), reporter)
                        .AddHoliday(Holiday{0, Status::Enabled, QStringLiteral("断网假期"),
                                            QDate(2031, 3, 1), QDate(2031, 3, 2)});
        }));
        QVERIFY(!added.ok);
        QCOMPARE(added.message, CentralUnreachableText());

        StoredRows rows;
        rows.plans = {dayPlan(QStringLiteral("断网导入"))};
        const auto run =
            program(m_editorDir.path(), {"--import", csvFile("down.csv", rows), "--yes"});
        QCOMPARE(run.code, 2);
        QVERIFY2(run.errors.contains(CentralUnreachableText()), qPrintable(run.errors));
        QCOMPARE(localRows(m_editorDir.path()), before);

        const Campus campus = campusThroughEngine();
        QVERIFY(!campus.ok);
        QVERIFY2(!campus.error.isEmpty() && !campus.error.contains("dbname="),
                 qPrintable(campus.error));

        QVERIFY2(m_server.start(&error), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestCentralRoutes)
#include "tst_CentralRoutes.moc"
