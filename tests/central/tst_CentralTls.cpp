// Players reaching a central server on another address of this machine: over TLS with the
// right root certificate (with or without a client certificate) they sync, and every session
// of theirs is encrypted; with another authority's root certificate, no root certificate or a
// host name the certificate does not name they refuse, say so, ring from their local copy, and
// sync once the right root certificate is in place; a string asking for less than a verified
// TLS connection is refused before anything is sent, also by --central-init.

#include "Mp3Fixture.h"
#include "PgServer.h"
#include "PlayerProcesses.h"
#include "TestDatabase.h"
#include "core/PlaybackFixture.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "platform/HeadlessProcess.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestCentralTls : public QObject {
    Q_OBJECT
private:
    PgServer m_server;
    QTemporaryDir m_home, m_music, m_seed, m_certs;
    QString m_clientCert, m_clientKey;
    QProcess m_player; // the test function's player; stopped after each

    using Run = PlayerProcesses::Run;
    Run program(const QString& dataDir, const QStringList& args) {
        return PlayerProcesses::program(m_home.path(), dataDir, args);
    }

    bool startPlayer(QProcess& p, const QString& dataDir, const QString& connInfo) {
        return PlayerProcesses::start(
            p, m_home.path(), dataDir,
            PlayerProcesses::playerArgs(connInfo, QStringLiteral("甲"),
                                        QStringLiteral("楼%1").arg(QFileInfo(dataDir).fileName())));
    }

    // The players' sessions on the server as "encrypted/all".
    QString playerSessions() {
        return m_server.query("SELECT count(*) FILTER (WHERE s.ssl) || '/' || count(*) FROM"
                              " pg_stat_activity a JOIN pg_stat_ssl s USING (pid)"
                              " WHERE a.application_name = 'timingplaymusic'");
    }

    QString withRoot(const QString& connInfo, const QString& rootFile) const {
        return connInfo + QStringLiteral(" sslrootcert=") + rootFile;
    }

private slots:
    void initTestCase() {
        if (QTime::currentTime() > QTime(23, 58, 0))
            QSKIP("too close to midnight for plans due in a few seconds");
        if (PgServer::nonLoopbackAddress().isEmpty())
            QSKIP("this machine has no non-loopback IPv4 address for the server to listen on; a "
                  "loopback one would be reached in clear by design");
        QString error;
        QVERIFY2(m_server.createWithTls(&error), qPrintable(error));
        QVERIFY2(
            m_server.sql(QStringLiteral("CREATE ROLE %1 LOGIN SUPERUSER").arg(PgServer::kCertUser),
                         nullptr, &error),
            qPrintable(error));
        QVERIFY2(m_server.makeClientCertificate(&m_clientCert, &m_clientKey, &error),
                 qPrintable(error));
        QVERIFY2(PgServer::makeAuthority(m_certs.path(), "other", &error), qPrintable(error));
        if (!Mp3Fixture::missingTools().isEmpty())
            QSKIP("sox and lame are needed");
        QVERIFY2(Mp3Fixture::synth(m_music.path(), "bell.mp3", {"synth", "1", "sine", "440"},
                                   {"-b", "64"}, &error),
                 qPrintable(error));
        QVERIFY(HeadlessProcess::makeRuntimeFolder(m_home.path()));

        SetDataFolderOverride(m_seed.path());
        QVERIFY(StorePlan(StoredPlan{PlanKind::Day, QStringLiteral("早操"), QStringLiteral("每天"),
                                     "07:30:00", "07:45:00", "/m/a.mp3"}) > 0);
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        // The server is set up over TLS too.
        const Run init = program(
            m_seed.path(), {"--central-init", withRoot(m_server.tcpConnInfo(), m_server.caFile()),
                            "--zone", QStringLiteral("甲")});
        QVERIFY2(init.code == 0, qPrintable(init.errors));
    }

    void cleanup() { PlayerProcesses::stop(m_player); }

    void cleanupTestCase() {
        QString error;
        QVERIFY2(m_server.stop(&error), qPrintable(error));
    }

    // The right root certificate: the zone's plans arrive, a change is pushed at once, and the
    // player's sessions are all encrypted.
    void verifiedServerSyncs_data() {
        QTest::addColumn<QString>("connInfo");
        QTest::newRow("sslmode unsaid") << withRoot(m_server.tcpConnInfo(), m_server.caFile());
        QTest::newRow("verify-full said")
            << withRoot(m_server.tcpConnInfo(), m_server.caFile()) + " sslmode=verify-full";
        QTest::newRow("client certificate")
            << withRoot(m_server.tcpConnInfo(PgServer::kServerName, PgServer::kCertUser),
                        m_server.caFile()) +
                   QStringLiteral(" sslcert=%1 sslkey=%2").arg(m_clientCert, m_clientKey);
    }
    void verifiedServerSyncs() {
        QFETCH(QString, connInfo);
        QTemporaryDir data;
        QProcess& player = m_player;
        QVERIFY(startPlayer(player, data.path(), connInfo));
        QTRY_VERIFY2_WITH_TIMEOUT(
            PlayerProcesses::planNamesOf(data.path()).contains(QStringLiteral("早操")),
            qPrintable(PlayerProcesses::playerLog(data.path())), 10000);
        const QString holiday = QStringLiteral("假期%1").arg(QTest::currentDataTag());
        m_server.query(
            QStringLiteral("INSERT INTO tpm_holiday (status, holidayname, begindate, enddate)"
                           " VALUES ('%1', '%2', '2030-01-20', '2030-02-20')")
                .arg(StatusText(Status::Enabled), holiday));
        QTRY_VERIFY_WITH_TIMEOUT(PlayerProcesses::holidaysOf(data.path()).contains(holiday), 2000);
        QCOMPARE(playerSessions(), QStringLiteral("1/1"));
        PlayerProcesses::stop(player);
        QCOMPARE(player.exitCode(), 0);
    }

    // A server that cannot be verified: refused and said so; a plan of the local copy rings;
    // with the right root certificate put where the string points, the next attempt syncs.
    void unverifiedServerRefused_data() {
        QTest::addColumn<QString>("connInfo");
        QTest::addColumn<QString>("rootFile"); // receives the right root certificate; empty: none
        const QString other = m_certs.filePath("other.crt");
        QTest::newRow("another authority") << withRoot(m_server.tcpConnInfo(), other) << other;
        const QString missing = m_certs.filePath("missing.crt");
        QTest::newRow("no root certificate")
            << withRoot(m_server.tcpConnInfo(), missing) << missing;
        QTest::newRow("host name not in the certificate")
            << withRoot(m_server.tcpConnInfo("wrong.test"), m_server.caFile()) << QString();
    }
    void unverifiedServerRefused() {
        QFETCH(QString, connInfo);
        QFETCH(QString, rootFile);
        QTemporaryDir data;
        SetDataFolderOverride(data.path());
        const QTime begin = QTime::currentTime().addSecs(6); // after the engine has started
        QVERIFY(
            StorePlan(StoredPlan{PlanKind::Once, QStringLiteral("本地铃"),
                                 QDate::currentDate().toString("yyyy-MM-dd"),
                                 begin.toString("HH:mm:ss"), begin.addSecs(60).toString("HH:mm:ss"),
                                 QDir(m_music.path()).filePath("bell.mp3")}) > 0);
        CloseAllDatabases();
        SetDataFolderOverride(QString());

        QProcess player;
        QVERIFY(startPlayer(player, data.path(), connInfo));
        QTRY_VERIFY2_WITH_TIMEOUT(PlayerProcesses::playerLog(data.path())
                                      .contains(QStringLiteral("拒绝与中心数据库同步")),
                                  qPrintable(PlayerProcesses::playerLog(data.path())), 10000);
        const QString log = PlayerProcesses::playerLog(data.path());
        QVERIFY2(log.contains(QStringLiteral("TLS")), qPrintable(log));
        QVERIFY2(!log.contains("hostaddr") && !log.contains("sslrootcert"), qPrintable(log));
        QTRY_VERIFY2_WITH_TIMEOUT(
            PlayerProcesses::runLogOf(data.path()).contains(QStringLiteral("本地铃=成功完成")),
            qPrintable(PlayerProcesses::playerLog(data.path())), 15000);
        QVERIFY(!PlayerProcesses::planNamesOf(data.path()).contains(QStringLiteral("早操")));
        QCOMPARE(playerSessions(), QStringLiteral("0/0"));
        QCOMPARE(player.state(), QProcess::Running);

        if (!rootFile.isEmpty()) {
            QFile::remove(rootFile);
            QVERIFY(QFile::copy(m_server.caFile(), rootFile));
            // The longest pause between attempts is five seconds.
            QTRY_VERIFY2_WITH_TIMEOUT(
                PlayerProcesses::planNamesOf(data.path()).contains(QStringLiteral("早操")),
                qPrintable(PlayerProcesses::playerLog(data.path())), 10000);
            QVERIFY(PlayerProcesses::playerLog(data.path())
                        .contains(QStringLiteral("已重新连接中心数据库")));
            QFile::remove(rootFile);
        }
        PlayerProcesses::stop(player);
    }

    // Less than a verified TLS connection to another machine, or a password in the string: the
    // player and --central-init refuse before connecting, and never repeat the string.
    void clearToRemoteRefused_data() {
        QTest::addColumn<QString>("connInfo");
        QTest::addColumn<bool>("player");
        const QString base = withRoot(m_server.tcpConnInfo(), m_server.caFile());
        QTest::newRow("player, disable") << base + " sslmode=disable" << true;
        QTest::newRow("player, prefer") << base + " sslmode=prefer" << true;
        QTest::newRow("init, require") << base + " sslmode=require" << false;
        QTest::newRow("init, disable") << base + " sslmode=disable" << false;
        QTest::newRow("player, password over TLS") << base + " password=Geheim42" << true;
    }
    void clearToRemoteRefused() {
        QFETCH(QString, connInfo);
        QFETCH(bool, player);
        QTemporaryDir data;
        const Run run = player
                            ? program(data.path(), {"--headless", "--central", connInfo, "--zone",
                                                    QStringLiteral("甲"), "--player", "x"})
                            : program(m_seed.path(),
                                      {"--central-init", connInfo, "--zone", QStringLiteral("甲")});
        QCOMPARE(run.code, 2);
        const QString said = run.out + run.errors;
        QVERIFY2(said.contains(connInfo.contains("password") ? "~/.pgpass" : "verify-full"),
                 qPrintable(said));
        QVERIFY2(!said.contains("Geheim42") && !said.contains("hostaddr"), qPrintable(said));
        QCOMPARE(playerSessions(), QStringLiteral("0/0"));
    }
};

QTEST_GUILESS_MAIN(TestCentralTls)
#include "tst_CentralTls.moc"
