// A player killed (SIGKILL) while it takes a large catch-up from the central server: its local
// Data.dll still opens and is whole, and holds the plans and revision from before or from after
// that one transaction, never a part of it; restarted, the player holds exactly the server's
// plans, once each. The revision it records moves only with the rows: a killed catch-up is
// fetched again, a finished one is not.

#include "PgServer.h"
#include "PlayerProcesses.h"
#include "TestDatabase.h"
#include "core/model/StoredText.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "platform/HeadlessProcess.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>

namespace {

// Enough rows that writing them takes the player a while.
constexpr int kCatchUpPlans = 4000;

// When the player is killed, counted from the server's commit of the catch-up's rows.
enum class KillAt {
    JournalAppears, // the player's write transaction has begun touching the file
    JournalAged,    // some milliseconds after that
    ServerCommit,   // as soon as the rows are committed on the server
    Applied,        // once the player has logged the catch-up as written
};

// What a local copy holds: its plans as "id|name", sorted, and its recorded revision.
struct LocalState {
    QStringList plans;
    QString revision;
    bool operator==(const LocalState&) const = default;
};

} // namespace

Q_DECLARE_METATYPE(KillAt)

class TestCentralKill : public QObject {
    Q_OBJECT
private:
    PgServer m_server;
    QTemporaryDir m_home, m_seed;
    int m_round = 0;

    bool startPlayer(QProcess& p, const QString& dataDir, const QString& zone,
                     const QString& name) {
        return PlayerProcesses::start(p, m_home.path(), dataDir,
                                      PlayerProcesses::playerArgs(m_server.connInfo(), zone, name));
    }

    static QStringList localColumn(const QString& dataDir, const QString& sql) {
        return PlayerProcesses::localColumn(dataDir, sql, PlayerProcesses::Order::AsGiven);
    }
    static LocalState localState(const QString& dataDir) {
        return {
            localColumn(dataDir, "select ID || '|' || PlanName from tb_Plan order by ID"),
            localColumn(dataDir, "select Value from tb_Central where Name = 'Revision'").value(0)};
    }

    // The server's live plans for `zone` and the newest revision of the schedule.
    LocalState centralState(const QString& zone) {
        const QString plans = m_server.query(
            QStringLiteral("SELECT id || '|' || planname FROM tpm_plan WHERE NOT deleted AND"
                           " (zones IS NULL OR '%1' = ANY (zones)) ORDER BY id")
                .arg(zone));
        return {plans.split('\n', Qt::SkipEmptyParts),
                m_server.query("SELECT coalesce(greatest((SELECT max(revision) FROM tpm_plan),"
                               " (SELECT max(revision) FROM tpm_holiday),"
                               " (SELECT max(revision) FROM tpm_day_rule)), 0)")};
    }

    // The revision the player last reported to the server.
    QString appliedRevision(const QString& player) {
        return m_server.query(
            QStringLiteral("SELECT applied_revision FROM tpm_player WHERE name = '%1'")
                .arg(player));
    }

    // The end of the line a player logs once it has written a catch-up up to state's revision.
    static QString caughtUp(const LocalState& state) {
        return QStringLiteral("已写入本地副本 (版本 %1)").arg(state.revision);
    }

    // kCatchUpPlans one-time plans for `zone`, far in the future, in one transaction; psql runs
    // in `psql` and the caller waits for it.
    void addPlansAtOnce(QProcess& psql, const QString& zone) {
        const QString sql =
            QStringLiteral("INSERT INTO tpm_plan (zones, plantype, status, planname, playdate,"
                           " begintime, endtime, musicurl, limitbegindate, limitenddate)"
                           " SELECT ARRAY['%1'], '%2', '%3', '%1-' || n, '2040-06-01',"
                           " '08:00:00', '08:01:00', '/m/a.mp3', '%4', '%4'"
                           " FROM generate_series(1, %5) AS n")
                .arg(zone, KindText(PlanKind::Once), StatusText(Status::Enabled), UnlimitedText())
                .arg(kCatchUpPlans);
        psql.start(PgServer::binDir() + QStringLiteral("/psql"),
                   {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", m_server.connInfo(), "-c", sql});
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_server.create(&error), qPrintable(error));
        QVERIFY(HeadlessProcess::makeRuntimeFolder(m_home.path()));
        // An empty data folder to take in: the server starts with no rows.
        SetDataFolderOverride(m_seed.path());
        QVERIFY(OpenDatabase());
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        QProcess init;
        init.setProcessEnvironment(HeadlessProcess::environment(m_home.path(), m_seed.path()));
        init.start(HeadlessProcess::programPath(),
                   {"--central-init", m_server.connInfo(), "--zone", QStringLiteral("甲")});
        QVERIFY(init.waitForFinished(30000));
        QVERIFY2(init.exitCode() == 0, init.readAllStandardError().constData());
    }

    void cleanupTestCase() {
        QString error;
        QVERIFY2(m_server.stop(&error), qPrintable(error));
    }

    void killedCatchUpLeavesAWholeCopy_data() {
        QTest::addColumn<KillAt>("when");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("as the journal appears") << KillAt::JournalAppears << 0;
        QTest::newRow("journal 15 ms old") << KillAt::JournalAged << 15;
        QTest::newRow("journal 60 ms old") << KillAt::JournalAged << 60;
        QTest::newRow("at the server's commit") << KillAt::ServerCommit << 0;
        QTest::newRow("after the catch-up") << KillAt::Applied << 0;
    }

    void killedCatchUpLeavesAWholeCopy() {
        QFETCH(KillAt, when);
        QFETCH(int, delayMs);
        // A zone and a player of its own for every case, on one server.
        const QString zone = QStringLiteral("区%1").arg(++m_round);
        const QString name = QStringLiteral("播放端%1").arg(m_round);
        QTemporaryDir data;
        const QString dir = data.path();
        const QString journal = QDir(dir).filePath("Data.dll-journal");
        QProcess player;
        auto stop = qScopeGuard([&] { PlayerProcesses::stop(player); });

        // The first copy is in: what the file holds before the catch-up. The file is read only
        // once the player has reported that copy; before, the player may still be creating it.
        QVERIFY(startPlayer(player, dir, zone, name));
        const LocalState before = centralState(zone);
        QTRY_COMPARE_WITH_TIMEOUT(appliedRevision(name), before.revision, 10000);
        QCOMPARE(localState(dir), before);
        QVERIFY(!QFile::exists(journal));

        QProcess psql;
        addPlansAtOnce(psql, zone);
        bool journalSeen = false;
        if (when == KillAt::JournalAppears || when == KillAt::JournalAged) {
            // Looked at without pause: the write must not slip by between two looks.
            const QDeadlineTimer deadline(30000);
            while (!(journalSeen = QFile::exists(journal)) && !deadline.hasExpired()) {
            }
            QVERIFY2(journalSeen, qPrintable(PlayerProcesses::playerLog(dir)));
            QThread::msleep(delayMs);
        } else {
            QVERIFY(psql.waitForFinished(30000));
            QCOMPARE(psql.exitCode(), 0);
            if (when == KillAt::Applied)
                QTRY_VERIFY2_WITH_TIMEOUT(
                    PlayerProcesses::playerLog(dir).contains(caughtUp(centralState(zone))),
                    qPrintable(PlayerProcesses::playerLog(dir)), 30000);
        }
        ::kill(pid_t(player.processId()), SIGKILL);
        QVERIFY(player.waitForFinished(5000));
        const bool interrupted = QFile::exists(journal); // a transaction was left open
        QVERIFY(psql.state() == QProcess::NotRunning || psql.waitForFinished(30000));
        QCOMPARE(psql.exitCode(), 0);
        const LocalState after = centralState(zone);
        QCOMPARE(after.plans.size(), before.plans.size() + kCatchUpPlans);

        // Opening the file plays back whatever the kill left; then it is whole, and holds one
        // side of the catch-up.
        QCOMPARE(localColumn(dir, "PRAGMA integrity_check"), QStringList{"ok"});
        const LocalState killed = localState(dir);
        QVERIFY2(killed == before || killed == after,
                 qPrintable(QStringLiteral("%1 plans at revision %2")
                                .arg(killed.plans.size())
                                .arg(killed.revision)));
        if (when == KillAt::JournalAppears)
            QVERIFY2(interrupted, "the kill came after the local commit");
        if (interrupted || when == KillAt::Applied)
            QCOMPARE(killed, interrupted ? before : after);

        // Restarted: exactly the server's plans and revision; the rows are fetched again only
        // when the kill lost them.
        QVERIFY(startPlayer(player, dir, zone, name));
        QTRY_VERIFY2_WITH_TIMEOUT(localState(dir) == after,
                                  qPrintable(PlayerProcesses::playerLog(dir)), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(appliedRevision(name), after.revision, 10000);
        QCOMPARE(PlayerProcesses::playerLog(dir).contains(caughtUp(after)), killed == before);
        QCOMPARE(localColumn(dir, "select count(distinct PlanName) from tb_Plan"),
                 QStringList{QString::number(after.plans.size())});
        qInfo("%s: local transaction %s", QTest::currentDataTag(),
              interrupted ? "interrupted" : (killed == after ? "committed" : "not begun"));
    }
};

QTEST_GUILESS_MAIN(TestCentralKill)
#include "tst_CentralKill.moc"
