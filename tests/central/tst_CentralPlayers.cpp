// The central schedule with a real PostgreSQL server and two real players in different zones:
// --central-init takes a data folder in and is idempotent; a plan for one zone reaches that
// zone's local copy within a second and rings there only; holidays reach every zone; a plan
// moved to another zone or deleted follows; with the server stopped the player rings from its
// copy, and a change made after the server is back arrives; the players' run logs reach the
// server once each, also after a restart that sends them again.

#include "Mp3Fixture.h"
#include "PgServer.h"
#include "PlayerProcesses.h"
#include "TestDatabase.h"
#include "core/PlaybackFixture.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "platform/HeadlessProcess.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <utility>

class TestCentralPlayers : public QObject {
    Q_OBJECT
private:
    PgServer m_server;
    QTemporaryDir m_home, m_music, m_seed, m_dataA, m_dataB;
    QProcess m_a, m_b;

    using Run = PlayerProcesses::Run;
    Run program(const QString& dataDir, const QStringList& args) {
        return PlayerProcesses::program(m_home.path(), dataDir, args);
    }

    // The player's server, zone and name on the command line, or (fromSettings) in [Central]
    // of its settings file.
    bool startPlayer(QProcess& p, const QString& dataDir, const QString& zone, const QString& name,
                     bool fromSettings) {
        QStringList args{"--headless"};
        if (fromSettings) {
            QFile ini(QDir(dataDir).filePath("Config.ini"));
            if (!ini.open(QIODevice::WriteOnly) ||
                ini.write(QStringLiteral("[Central]\r\nConnInfo=%1\r\nZone=%2\r\nPlayer=%3\r\n")
                              .arg(m_server.connInfo(), zone, name)
                              .toUtf8()) < 0)
                return false;
        } else {
            args = PlayerProcesses::playerArgs(m_server.connInfo(), zone, name);
        }
        return PlayerProcesses::start(p, m_home.path(), dataDir, args);
    }

    // A one-time plan for today, due `seconds` from now; `zones` is an SQL array or NULL.
    QString addOncePlan(const QString& name, int seconds, const QString& zones) {
        const QTime begin = QTime::currentTime().addSecs(seconds);
        return m_server.query(
            QStringLiteral("INSERT INTO tpm_plan (zones, plantype, status, planname, playdate,"
                           " begintime, endtime, musicurl, limitbegindate, limitenddate)"
                           " VALUES (%1, '%2', '%3', '%4', '%5', '%6', '%7', '%8', '%9', '%9')"
                           " RETURNING id")
                .arg(zones, KindText(PlanKind::Once), StatusText(Status::Enabled), name,
                     QDate::currentDate().toString("yyyy-MM-dd"), begin.toString("HH:mm:ss"),
                     begin.addSecs(60).toString("HH:mm:ss"),
                     QDir(m_music.path()).filePath("bell.mp3"), UnlimitedText()));
    }

    // A player's run log as "id|plan|status", locally and on the server, sorted alike.
    static QStringList localRunLog(const QString& dataDir) {
        return PlayerProcesses::localColumn(
            dataDir, QStringLiteral("select ID || '|' || PlanName || '|' || Status from tb_Log"));
    }
    QStringList centralRunLog(const QString& player) {
        QStringList rows = m_server
                               .query(QStringLiteral("SELECT local_id || '|' || planname || '|' ||"
                                                     " status FROM tpm_run_log WHERE player = '%1'")
                                          .arg(player))
                               .split('\n', Qt::SkipEmptyParts);
        rows.sort();
        return rows;
    }
    QString uploadedMark(const QString& player) {
        return m_server.query(
            QStringLiteral("SELECT uploaded_log_id FROM tpm_player WHERE name = '%1'").arg(player));
    }
    static QString lastLocalId(const QString& dataDir) {
        return PlayerProcesses::localColumn(dataDir, QStringLiteral("select max(ID) from tb_Log"))
            .value(0);
    }

    QString playerLogs() const {
        QString text;
        for (const QTemporaryDir* d : {&m_dataA, &m_dataB}) {
            QFile f(QDir(d->path()).filePath("player.log"));
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll());
        }
        return text;
    }

private slots:
    void initTestCase() {
        if (QTime::currentTime() > QTime(23, 58, 0))
            QSKIP("too close to midnight for plans due in a few seconds");
        QString error;
        QVERIFY2(m_server.create(&error), qPrintable(error));
        if (!Mp3Fixture::missingTools().isEmpty())
            QSKIP("sox and lame are needed");
        QVERIFY2(Mp3Fixture::synth(m_music.path(), "bell.mp3", {"synth", "1", "sine", "440"},
                                   {"-b", "64"}, &error),
                 qPrintable(error));
        QVERIFY(HeadlessProcess::makeRuntimeFolder(m_home.path()));

        // The seed folder: one plan, one holiday.
        SetDataFolderOverride(m_seed.path());
        QVERIFY(StorePlan(StoredPlan{PlanKind::Day, QStringLiteral("早操"), QStringLiteral("每天"),
                                     "07:30:00", "07:45:00", "/m/a.mp3"}) > 0);
        StoreHoliday(QStringLiteral("旧假期"), Status::Enabled, "2001-01-01", "2001-01-02");
        CloseAllDatabases();
        SetDataFolderOverride(QString());
    }

    void cleanupTestCase() {
        PlayerProcesses::stop(m_a);
        PlayerProcesses::stop(m_b);
        QString error;
        QVERIFY2(m_server.stop(&error), qPrintable(error));
    }

    // The seed folder's plan becomes zone 甲's, its holiday everybody's; a second run changes
    // nothing; a password in the connection string is refused and never repeated.
    void centralInitTakesTheDataFolderIn() {
        const Run first = program(
            m_seed.path(), {"--central-init", m_server.connInfo(), "--zone", QStringLiteral("甲")});
        QVERIFY2(first.code == 0, qPrintable(first.errors));
        QVERIFY2(first.out.contains(QStringLiteral("计划 1 条，节假日 1 条")),
                 qPrintable(first.out));
        QCOMPARE(
            m_server.query("SELECT planname || '|' || array_to_string(zones, ',') FROM tpm_plan"),
            QStringLiteral("早操|甲"));
        QCOMPARE(m_server.query("SELECT holidayname FROM tpm_holiday"), QStringLiteral("旧假期"));

        const Run second = program(
            m_seed.path(), {"--central-init", m_server.connInfo(), "--zone", QStringLiteral("乙")});
        QCOMPARE(second.code, 0);
        QVERIFY2(second.out.contains(QStringLiteral("已存在")), qPrintable(second.out));
        QCOMPARE(m_server.query("SELECT count(*) FROM tpm_plan"), QStringLiteral("1"));

        const Run secret =
            program(m_seed.path(), {"--central-init", m_server.connInfo() + " password=Geheim42",
                                    "--zone", QStringLiteral("甲")});
        QCOMPARE(secret.code, 2);
        QVERIFY2(!secret.errors.contains("Geheim42") && !secret.out.contains("Geheim42"),
                 qPrintable(secret.errors));
    }

    // Two players start from empty folders (one set up on the command line, one in its settings
    // file): each gets its zone's plans and every holiday, and reports itself on the server.
    void playersTakeTheirZonesCopy() {
        QVERIFY(startPlayer(m_a, m_dataA.path(), QStringLiteral("甲"), QStringLiteral("一号楼"),
                            false));
        QVERIFY(
            startPlayer(m_b, m_dataB.path(), QStringLiteral("乙"), QStringLiteral("二号楼"), true));
        QTRY_COMPARE_WITH_TIMEOUT(PlayerProcesses::planNamesOf(m_dataA.path()),
                                  QStringList{QStringLiteral("早操")}, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(PlayerProcesses::holidaysOf(m_dataB.path()),
                                  QStringList{QStringLiteral("旧假期")}, 10000);
        QCOMPARE(PlayerProcesses::holidaysOf(m_dataA.path()),
                 QStringList{QStringLiteral("旧假期")});
        QCOMPARE(PlayerProcesses::planNamesOf(m_dataB.path()), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(
            m_server.query(
                "SELECT string_agg(name || '|' || zone, ',' ORDER BY name) FROM tpm_player"
                " WHERE last_contact > now() - interval '1 minute'"),
            QStringLiteral("一号楼|甲,二号楼|乙"), 10000);
    }

    // A plan added for zone 甲 is in 甲's file within a second and rings there, never on 乙.
    void planForOneZoneRingsThereOnly() {
        QVERIFY(!addOncePlan(QStringLiteral("甲区铃"), 3, "ARRAY['甲']").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            PlayerProcesses::planNamesOf(m_dataA.path()).contains(QStringLiteral("甲区铃")), 1000);
        QTRY_VERIFY2_WITH_TIMEOUT(
            PlayerProcesses::runLogOf(m_dataA.path()).contains(QStringLiteral("甲区铃=成功完成")),
            qPrintable(playerLogs()), 15000);
        QVERIFY(!PlayerProcesses::planNamesOf(m_dataB.path()).contains(QStringLiteral("甲区铃")));
        QVERIFY(PlayerProcesses::runLogOf(m_dataB.path()).isEmpty());
    }

    // A holiday reaches both zones within a second.
    void holidayReachesEveryZone() {
        m_server.query(
            QStringLiteral("INSERT INTO tpm_holiday (status, holidayname, begindate, enddate)"
                           " VALUES ('%1', '寒假', '2030-01-20', '2030-02-20')")
                .arg(StatusText(Status::Enabled)));
        QTRY_VERIFY_WITH_TIMEOUT(
            PlayerProcesses::holidaysOf(m_dataA.path()).contains(QStringLiteral("寒假")) &&
                PlayerProcesses::holidaysOf(m_dataB.path()).contains(QStringLiteral("寒假")),
            1000);
    }

    // A plan moved to zone 乙 leaves 甲's copy and enters 乙's; deleted, it leaves 乙's, and
    // the server keeps it marked deleted.
    void movedAndDeletedPlansFollow() {
        m_server.query("UPDATE tpm_plan SET zones = ARRAY['乙'] WHERE planname = '早操'");
        QTRY_VERIFY_WITH_TIMEOUT(
            PlayerProcesses::planNamesOf(m_dataB.path()).contains(QStringLiteral("早操")), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !PlayerProcesses::planNamesOf(m_dataA.path()).contains(QStringLiteral("早操")), 2000);
        m_server.query("DELETE FROM tpm_plan WHERE planname = '早操'");
        QTRY_VERIFY_WITH_TIMEOUT(
            !PlayerProcesses::planNamesOf(m_dataB.path()).contains(QStringLiteral("早操")), 2000);
        QCOMPARE(m_server.query("SELECT deleted FROM tpm_plan WHERE planname = '早操'"),
                 QStringLiteral("t"));
    }

    // The server stopped: a plan due meanwhile rings from the local copy; once the server is
    // back, a change made then arrives.
    void serverDownPlayersRingAndCatchUp() {
        QVERIFY(!addOncePlan(QStringLiteral("断网铃"), 5, "NULL").isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            PlayerProcesses::planNamesOf(m_dataA.path()).contains(QStringLiteral("断网铃")), 1000);
        QTRY_VERIFY_WITH_TIMEOUT(
            PlayerProcesses::planNamesOf(m_dataB.path()).contains(QStringLiteral("断网铃")), 1000);
        QString error;
        QVERIFY2(m_server.stop(&error), qPrintable(error));
        QTRY_VERIFY2_WITH_TIMEOUT(
            PlayerProcesses::runLogOf(m_dataA.path()).contains(QStringLiteral("断网铃=成功完成")) &&
                PlayerProcesses::runLogOf(m_dataB.path())
                    .contains(QStringLiteral("断网铃=成功完成")),
            qPrintable(playerLogs()), 15000);
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_server.query(
            QStringLiteral("INSERT INTO tpm_holiday (status, holidayname, begindate, enddate)"
                           " VALUES ('%1', '恢复后', '2031-01-20', '2031-02-20')")
                .arg(StatusText(Status::Enabled)));
        // The longest pause between attempts is five seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(
            PlayerProcesses::holidaysOf(m_dataA.path()).contains(QStringLiteral("恢复后")),
            qPrintable(playerLogs()), 8000);
        QVERIFY(!playerLogs().contains("password"));
    }

    // Every local run-log row, the ones rung with the server down among them, is on the server
    // once, under its player and local id, and the server's mark is the highest local id.
    void runLogRowsReachTheServerOnce() {
        for (const auto& [dir, player] : {std::pair{m_dataA.path(), QStringLiteral("一号楼")},
                                          std::pair{m_dataB.path(), QStringLiteral("二号楼")}}) {
            const QStringList local = localRunLog(dir);
            QVERIFY(std::any_of(local.cbegin(), local.cend(), [](const QString& row) {
                return row.endsWith(QStringLiteral("|断网铃|成功完成"));
            }));
            QTRY_COMPARE_WITH_TIMEOUT(centralRunLog(player), local, 8000);
            QTRY_COMPARE_WITH_TIMEOUT(uploadedMark(player), lastLocalId(dir), 2000);
        }
    }

    // Killed, with the server's mark lost and one row gone from the server, a restarted player
    // sends its log again: the missing row returns, the others stay single; a row rung after
    // the catch-up goes up too.
    void restartedPlayerSendsAgainWithoutDoubles() {
        ::kill(pid_t(m_a.processId()), SIGKILL);
        QVERIFY(m_a.waitForFinished(5000));
        const QString player = QStringLiteral("一号楼");
        m_server.query(QStringLiteral("UPDATE tpm_player SET uploaded_log_id = 0 WHERE name = '%1';"
                                      " DELETE FROM tpm_run_log WHERE player = '%1'"
                                      " AND planname = '甲区铃'")
                           .arg(player));
        const QStringList before = localRunLog(m_dataA.path());
        QVERIFY(startPlayer(m_a, m_dataA.path(), QStringLiteral("甲"), player, false));
        QTRY_COMPARE_WITH_TIMEOUT(centralRunLog(player), localRunLog(m_dataA.path()), 8000);
        QVERIFY(centralRunLog(player).size() >= before.size());
        QTRY_COMPARE_WITH_TIMEOUT(uploadedMark(player), lastLocalId(m_dataA.path()), 2000);

        QVERIFY(!addOncePlan(QStringLiteral("重启后"), 3, "ARRAY['甲']").isEmpty());
        QTRY_VERIFY2_WITH_TIMEOUT(
            centralRunLog(player).join(',').contains(QStringLiteral("|重启后|成功完成")),
            qPrintable(playerLogs()), 15000);
        QCOMPARE(centralRunLog(player), localRunLog(m_dataA.path()));
    }
};

QTEST_GUILESS_MAIN(TestCentralPlayers)
#include "tst_CentralPlayers.moc"
