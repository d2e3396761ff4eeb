// Users and the audit trail on the central server, with a real PostgreSQL server and two real
// players of zone 甲, each serving its web page: a server of the previous version gets the
// tables when a player starts; --central-init takes the data folder's users in and the players'
// users become the server's; a user added on one page logs in on the other, a new role or
// password set on one reaches the other's sessions; the rules of the users hold on the server's
// rows, also for two players at once; with the server stopped an edit is refused and nothing
// changes, while logging in still works; both players' audit rows reach tpm_audit once each,
// also after a restart that sends them again. `--add-user` on a player's data folder goes to the
// server through the running engine, or by [Central] of the settings when none runs, and is
// refused with the plain message while the server is down.

#include "PgServer.h"
#include "PlayerProcesses.h"
#include "TestDatabase.h"
#include "central/CentralWriter.h"
#include "core/PlaybackFixture.h"
#include "core/model/UserEditing.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "platform/HeadlessProcess.h"
#include "platform/WebClient.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <utility>

namespace {

const QString kZone = QStringLiteral("甲");
const QString kNameA = QStringLiteral("一号楼");
const QString kNameB = QStringLiteral("二号楼");

// A player of zone 甲 with its web page on a free loopback port.
struct WebPlayer {
    QTemporaryDir dir;
    QProcess process;
    QByteArray errors;
    quint16 port = 0;
};

} // namespace

class TestCentralUsers : public QObject {
    Q_OBJECT
private:
    PgServer m_server;
    QTemporaryDir m_home, m_seed;
    QTemporaryDir m_settingsOnly; // a data folder with [Central] in its settings, no engine
    WebPlayer m_a, m_b;

    using Run = PlayerProcesses::Run;
    Run program(const QString& dataDir, const QStringList& args, const QByteArray& input = {}) {
        return PlayerProcesses::program(m_home.path(), dataDir, args, input);
    }

    bool addLocalUser(const QString& dataDir, const QString& name, const QString& role,
                      const QByteArray& password) {
        return program(dataDir, {"--add-user", name, role}, password + "\n").code == 0;
    }

    bool startPlayer(WebPlayer& p, const QString& name) {
        p.errors.clear();
        p.port = 0;
        if (!PlayerProcesses::start(p.process, m_home.path(), p.dir.path(),
                                    PlayerProcesses::playerArgs(m_server.connInfo(), kZone, name) +
                                        QStringList{"--web", "127.0.0.1:0"},
                                    true))
            return false;
        static const QRegularExpression served(QStringLiteral("网页: http://127.0.0.1:(\\d+)/"));
        QElapsedTimer waited;
        waited.start();
        while (p.port == 0 && waited.elapsed() < 10000) {
            p.process.waitForReadyRead(200);
            p.errors += p.process.readAllStandardError();
            p.port = quint16(served.match(QString::fromUtf8(p.errors)).captured(1).toUInt());
        }
        return p.port != 0;
    }

    WebClient loggedIn(const WebPlayer& p, const QString& name, const QByteArray& password) {
        return WebClient::loggedIn(p.port, name, QString::fromUtf8(password));
    }

    // The live users as "id|name|role", on the server and in a player's local copy.
    QStringList serverUsers() {
        QStringList rows = m_server
                               .query("SELECT id || '|' || username || '|' || role FROM tpm_user"
                                      " WHERE NOT deleted")
                               .split('\n', Qt::SkipEmptyParts);
        rows.sort();
        return rows;
    }
    static QStringList localUsers(const QString& dataDir) {
        return PlayerProcesses::localColumn(
            dataDir, QStringLiteral("select ID || '|' || UserName || '|' || Role from tb_User"));
    }
    QString serverId(const QString& name) {
        return m_server.query(
            QStringLiteral("SELECT id FROM tpm_user WHERE username = '%1' AND NOT deleted")
                .arg(name));
    }

    // A player's audit trail as "id|user|action|after", locally and on the server.
    static QStringList localAudit(const QString& dataDir) {
        return PlayerProcesses::localColumn(
            dataDir, QStringLiteral("select ID || '|' || UserName || '|' || Action || '|' ||"
                                    " coalesce(After, '') from tb_Audit"));
    }
    QStringList serverAudit(const QString& player) {
        QStringList rows =
            m_server
                .query(QStringLiteral("SELECT local_id || '|' || username || '|' || action ||"
                                      " '|' || coalesce(after, '') FROM tpm_audit"
                                      " WHERE player = '%1'")
                           .arg(player))
                .split('\n', Qt::SkipEmptyParts);
        rows.sort();
        return rows;
    }

    Run addUser(const QString& dataDir, const QString& name, const QByteArray& password) {
        return program(dataDir, {"--add-user", name, QStringLiteral("操作")}, password + "\n");
    }

    QString logs() {
        m_a.errors += m_a.process.readAllStandardError();
        m_b.errors += m_b.process.readAllStandardError();
        return QString::fromUtf8(m_a.errors + m_b.errors);
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_server.create(&error), qPrintable(error));
        QVERIFY(HeadlessProcess::makeRuntimeFolder(m_home.path()));
        SetDataFolderOverride(m_seed.path());
        QVERIFY(StorePlan(StoredPlan{PlanKind::Day, QStringLiteral("早操"), QStringLiteral("每天"),
                                     "23:30:00", "23:45:00", "/m/a.mp3"}) > 0);
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        const Run init =
            program(m_seed.path(), {"--central-init", m_server.connInfo(), "--zone", kZone});
        QVERIFY2(init.code == 0, qPrintable(init.errors));
        // The server as the previous version made it: no users, no audit, no audit mark.
        QVERIFY2(m_server.sql("DROP TABLE tpm_user, tpm_audit;"
                              " ALTER TABLE tpm_player DROP COLUMN uploaded_audit_id",
                              nullptr, &error),
                 qPrintable(error));
        // Player B has a user of its own before it follows the campus.
        QVERIFY(addLocalUser(m_b.dir.path(), QStringLiteral("本地"), QStringLiteral("管理"),
                             "local-pw"));
        QVERIFY(startPlayer(m_a, kNameA));
        QVERIFY(startPlayer(m_b, kNameB));
    }

    void cleanupTestCase() {
        PlayerProcesses::stop(m_a.process);
        PlayerProcesses::stop(m_b.process);
        m_server.stop();
        QVERIFY(!logs().contains("dbname="));
        QVERIFY(!logs().contains("argon2"));
    }

    // A player's first start gives the server the tables; a server with no users leaves the
    // player's own users as they are.
    void playerStartGivesAnOldServerItsTables() {
        QTRY_COMPARE_WITH_TIMEOUT(
            m_server.query("SELECT to_regclass('tpm_user') IS NOT NULL AND"
                           " to_regclass('tpm_audit') IS NOT NULL AND EXISTS (SELECT 1 FROM"
                           " information_schema.columns WHERE column_name = 'uploaded_audit_id')"),
            QStringLiteral("t"), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_server.query("SELECT name FROM tpm_player WHERE applied_revision > 0").isEmpty(),
            10000);
        QCOMPARE(localUsers(m_b.dir.path()), QStringList{QStringLiteral("1|本地|管理")});
        QCOMPARE(WebClient(m_b.port).login(QStringLiteral("本地"), "local-pw").status, 200);
    }

    // --central-init takes the data folder's users in, under their ids and once; both players'
    // users become the server's, B's own one gone; no hash is printed.
    void centralInitTakesTheUsersIn() {
        QVERIFY(addLocalUser(m_seed.path(), QStringLiteral("张老师"), QStringLiteral("管理"),
                             "admin-pw"));
        QVERIFY(addLocalUser(m_seed.path(), QStringLiteral("李老师"), QStringLiteral("查看"),
                             "viewer-pw"));
        const QStringList args{"--central-init", m_server.connInfo(), "--zone", kZone};
        Run init = program(m_seed.path(), args);
        QVERIFY2(init.code == 0, qPrintable(init.errors));
        QCOMPARE(init.out, QStringLiteral("中心数据库的表已存在。\n用户 2 个已存入中心数据库。\n"));
        const QStringList expected{QStringLiteral("1|张老师|管理"),
                                   QStringLiteral("2|李老师|查看")};
        QCOMPARE(serverUsers(), expected);
        QCOMPARE(m_server.query("SELECT count(*) FROM tpm_user WHERE passwordhash LIKE"
                                " '$argon2id$%'"),
                 QStringLiteral("2"));

        QVERIFY(
            addLocalUser(m_seed.path(), QStringLiteral("赵老师"), QStringLiteral("操作"), "op-pw"));
        init = program(m_seed.path(), args);
        QVERIFY2(init.code == 0, qPrintable(init.errors));
        QCOMPARE(init.out, QStringLiteral("中心数据库的表已存在。\n用户 1 个已存入中心数据库，2 "
                                          "个因中心数据库已有同名用户没有存入。\n"));
        QVERIFY(!(init.out + init.errors).contains("argon2"));
        QCOMPARE(serverUsers().size(), 3);
        QCOMPARE(m_server.query("SELECT max(id) > 2 FROM tpm_user"), QStringLiteral("t"));

        for (const WebPlayer* p : {&m_a, &m_b})
            QTRY_COMPARE_WITH_TIMEOUT(localUsers(p->dir.path()), serverUsers(), 5000);
        QCOMPARE(WebClient(m_b.port).login(QStringLiteral("本地"), "local-pw").status, 401);
        QCOMPARE(WebClient(m_b.port).login(QStringLiteral("张老师"), "admin-pw").status, 200);
    }

    // A user added on A's page is on the server and in B's copy within a couple of seconds and
    // logs in there; A's trail has the change, B's does not.
    void userAddedOnOnePageLogsInOnTheOther() {
        WebClient admin = loggedIn(m_a, QStringLiteral("张老师"), "admin-pw");
        const WebReply r = admin.post("/api/users", {{"name", QStringLiteral("王老师")},
                                                     {"role", QStringLiteral("操作")},
                                                     {"password", "wang-pw"},
                                                     {"confirm", "wang-pw"}});
        QVERIFY2(r.status == 200, r.body.constData());
        const QString id = serverId(QStringLiteral("王老师"));
        QVERIFY(!id.isEmpty());
        // A's copy holds it when the page answers.
        QVERIFY(localUsers(m_a.dir.path()).contains(id + QStringLiteral("|王老师|操作")));
        QTRY_VERIFY_WITH_TIMEOUT(
            localUsers(m_b.dir.path()).contains(id + QStringLiteral("|王老师|操作")), 2000);
        WebClient wang(m_b.port);
        QCOMPARE(wang.login(QStringLiteral("王老师"), "wang-pw").status, 200);
        QCOMPARE(wang.get("/api/session").json()["role"].toString(), QStringLiteral("操作"));

        const QString added = QStringLiteral("|张老师|添加用户|{\"ID\":\"%1\",\"Role\":\"操作\","
                                             "\"UserName\":\"王老师\"}")
                                  .arg(id);
        QCOMPARE(localAudit(m_a.dir.path()).filter(added).size(), 1);
        QVERIFY(localAudit(m_b.dir.path()).filter(QStringLiteral("王老师")).isEmpty());
    }

    // `--add-user` on A's data folder while A runs goes through A's engine to the server: A's
    // copy holds the user under the server's id when the command ends, B's soon after, and it
    // logs in on B. With [Central] in the settings and no engine it reaches the server too.
    // The password is printed nowhere.
    void addUserCommandReachesServer() {
        Run run = addUser(m_a.dir.path(), QStringLiteral("孙老师"), "sun-pw");
        QVERIFY2(run.code == 0, qPrintable(run.errors));
        QCOMPARE(run.out, QStringLiteral("已添加用户 孙老师 (角色: 操作)\n"));
        const QString id = serverId(QStringLiteral("孙老师"));
        QVERIFY(!id.isEmpty());
        const QString row = id + QStringLiteral("|孙老师|操作");
        QVERIFY(localUsers(m_a.dir.path()).contains(row));
        QTRY_VERIFY_WITH_TIMEOUT(localUsers(m_b.dir.path()).contains(row), 2000);
        QCOMPARE(WebClient(m_b.port).login(QStringLiteral("孙老师"), "sun-pw").status, 200);

        QFile ini(QDir(m_settingsOnly.path()).filePath("Config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        QVERIFY(ini.write(QStringLiteral("[Central]\r\nConnInfo=%1\r\nZone=%2\r\nPlayer=三号楼\r\n")
                              .arg(m_server.connInfo(), kZone)
                              .toUtf8()) > 0);
        ini.close();
        const Run byConfig = addUser(m_settingsOnly.path(), QStringLiteral("周老师"), "zhou-pw");
        QVERIFY2(byConfig.code == 0, qPrintable(byConfig.errors));
        const QString zhou = serverId(QStringLiteral("周老师"));
        QVERIFY(!zhou.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            localUsers(m_a.dir.path()).contains(zhou + QStringLiteral("|周老师|操作")), 2000);
        for (const Run& r : {run, byConfig})
            QVERIFY(!(r.out + r.errors).contains("-pw"));
    }

    // A new role set on B's page applies to 王老师's session on A; a new password set on A's
    // page ends the sessions on B, and there only the new password logs in; deleted on B, the
    // user's session on A ends.
    void changesReachTheOtherPagesSessions() {
        const QString id = serverId(QStringLiteral("王老师"));
        WebClient onA = loggedIn(m_a, QStringLiteral("王老师"), "wang-pw");
        WebClient onB = loggedIn(m_b, QStringLiteral("王老师"), "wang-pw");
        WebClient adminB = loggedIn(m_b, QStringLiteral("张老师"), "admin-pw");
        WebReply r = adminB.post("/api/users/role", {{"id", id}, {"role", QStringLiteral("查看")}});
        QVERIFY2(r.status == 200, r.body.constData());
        QTRY_COMPARE_WITH_TIMEOUT(onA.get("/api/session").json()["role"].toString(),
                                  QStringLiteral("查看"), 6000);

        WebClient adminA = loggedIn(m_a, QStringLiteral("张老师"), "admin-pw");
        r = adminA.post("/api/users/password",
                        {{"id", id}, {"password", "wang-new"}, {"confirm", "wang-new"}});
        QVERIFY2(r.status == 200, r.body.constData());
        QTRY_COMPARE_WITH_TIMEOUT(onB.get("/api/session").status, 401, 6000);
        QCOMPARE(WebClient(m_b.port).login(QStringLiteral("王老师"), "wang-pw").status, 401);
        QCOMPARE(WebClient(m_b.port).login(QStringLiteral("王老师"), "wang-new").status, 200);
        // The change of password is in A's trail although no column it shows has changed.
        QCOMPARE(localAudit(m_a.dir.path()).filter(QStringLiteral("|张老师|修改用户密码|")).size(),
                 1);
        QCOMPARE(localAudit(m_b.dir.path()).filter(QStringLiteral("|张老师|修改用户角色|")).size(),
                 1);

        WebClient again = loggedIn(m_a, QStringLiteral("王老师"), "wang-new");
        r = adminB.post("/api/users/delete", {{"id", id}});
        QVERIFY2(r.status == 200, r.body.constData());
        QTRY_COMPARE_WITH_TIMEOUT(again.get("/api/session").status, 401, 6000);
        QVERIFY(!localUsers(m_a.dir.path()).join(',').contains(QStringLiteral("王老师")));
    }

    // The rules are checked on the server's rows: the refusal is the local one, and nothing
    // changes on the server.
    void serverRulesRefuse_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("user"); // by name; empty: no such user
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name taken") << QByteArray("/api/users") << QStringLiteral("李老师")
                                    << QStringLiteral("查看") << UserTakenText("李老师");
        QTest::newRow("last admin demoted")
            << QByteArray("/api/users/role") << QStringLiteral("张老师") << QStringLiteral("操作")
            << kLastAdminKept;
        QTest::newRow("last admin deleted")
            << QByteArray("/api/users/delete") << QStringLiteral("张老师") << QString()
            << kLastAdminKept;
        QTest::newRow("no such user")
            << QByteArray("/api/users/delete") << QString() << QString() << kUserMissing;
    }
    void serverRulesRefuse() {
        QFETCH(QByteArray, path);
        QFETCH(QString, user);
        QFETCH(QString, role);
        QFETCH(QString, expected);
        const QString gone = QStringLiteral("999"); // an id the server never gave
        const QStringList before = serverUsers();
        const qint64 revision = m_server.query("SELECT last_value FROM tpm_revision").toLongLong();
        WebClient admin = loggedIn(m_a, QStringLiteral("张老师"), "admin-pw");
        QJsonObject body{{"role", role}, {"password", "pw"}, {"confirm", "pw"}};
        if (path == "/api/users")
            body.insert("name", user);
        else
            body.insert("id", user.isEmpty() ? gone : serverId(user));
        const WebReply r = admin.post(path, body);
        QCOMPARE(r.status, 422);
        QCOMPARE(r.json()["message"].toString(), expected);
        QCOMPARE(serverUsers(), before);
        QCOMPARE(m_server.query("SELECT last_value FROM tpm_revision").toLongLong(), revision);
    }

    // The server stopped: adding a user or setting a password on A's page, or adding one with
    // the command line, is refused with the plain message; A's users and trail stay as they were;
    // its users still log in.
    void serverDownEditIsRefused() {
        const QStringList users = localUsers(m_a.dir.path());
        const QStringList audit = localAudit(m_a.dir.path());
        QString error;
        QVERIFY2(m_server.stop(&error), qPrintable(error));
        WebClient admin = loggedIn(m_a, QStringLiteral("张老师"), "admin-pw");
        QVERIFY(!admin.cookie.isEmpty());
        WebReply r = admin.post("/api/users", {{"name", QStringLiteral("断网用户")},
                                               {"role", QStringLiteral("查看")},
                                               {"password", "pw"},
                                               {"confirm", "pw"}});
        QCOMPARE(r.status, 422);
        QCOMPARE(r.json()["message"].toString(), CentralUnreachableText());
        r = admin.post(
            "/api/users/password",
            {{"id", QStringLiteral("2")}, {"password", "changed"}, {"confirm", "changed"}});
        QCOMPARE(r.status, 422);
        QCOMPARE(r.json()["message"].toString(), CentralUnreachableText());
        // The command line too, through A's engine and by [Central] of the settings.
        const QStringList settingsOnlyUsers = localUsers(m_settingsOnly.path());
        for (const QString& dir : {m_a.dir.path(), m_settingsOnly.path()}) {
            const Run run = addUser(dir, QStringLiteral("断网用户"), "pw");
            QCOMPARE(run.code, 2);
            // The refusal is the last line; a writer of its own logs the cause before it.
            QCOMPARE(run.errors.trimmed().split('\n').last(), CentralUnreachableText());
        }
        QCOMPARE(localUsers(m_settingsOnly.path()), settingsOnlyUsers);
        QCOMPARE(localUsers(m_a.dir.path()), users);
        QCOMPARE(localAudit(m_a.dir.path()), audit);
        QCOMPARE(WebClient(m_a.port).login(QStringLiteral("李老师"), "viewer-pw").status, 200);
        QVERIFY2(m_server.start(&error), qPrintable(error));
    }

    // Every audit row of both players is on the server once, under its player and local id;
    // killed, with the server's mark lost and a row gone there, a restarted A sends its trail
    // again: the row returns and none is doubled.
    void auditRowsReachTheServerOnce() {
        for (const auto& [p, name] : {std::pair{&m_a, kNameA}, std::pair{&m_b, kNameB}}) {
            QVERIFY(!localAudit(p->dir.path()).isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(serverAudit(name), localAudit(p->dir.path()), 10000);
        }
        ::kill(pid_t(m_a.process.processId()), SIGKILL);
        QVERIFY(m_a.process.waitForFinished(5000));
        m_server.query(QStringLiteral("UPDATE tpm_player SET uploaded_audit_id = 0 WHERE name ="
                                      " '%1'; DELETE FROM tpm_audit WHERE player = '%1' AND"
                                      " action = '添加用户'")
                           .arg(kNameA));
        QVERIFY(serverAudit(kNameA) != localAudit(m_a.dir.path()));
        QVERIFY(startPlayer(m_a, kNameA));
        QTRY_COMPARE_WITH_TIMEOUT(serverAudit(kNameA), localAudit(m_a.dir.path()), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(
            m_server.query(QStringLiteral("SELECT uploaded_audit_id FROM tpm_player WHERE name ="
                                          " '%1'")
                               .arg(kNameA)),
            localAudit(m_a.dir.path()).last().section('|', 0, 0), 5000);
        QCOMPARE(serverAudit(kNameB), localAudit(m_b.dir.path()));
    }

    // Two players each deleting one of the last two 管理 at once: one is refused.
    void lastTwoAdminsDeletedAtOnce() {
        WebClient admin = loggedIn(m_b, QStringLiteral("张老师"), "admin-pw");
        const WebReply r = admin.post("/api/users", {{"name", QStringLiteral("钱老师")},
                                                     {"role", QStringLiteral("管理")},
                                                     {"password", "qian-pw"},
                                                     {"confirm", "qian-pw"}});
        QVERIFY2(r.status == 200, r.body.constData());
        const QList<qint64> admins{serverId(QStringLiteral("张老师")).toLongLong(),
                                   serverId(QStringLiteral("钱老师")).toLongLong()};
        SetDataFolderOverride(m_b.dir.path());
        QList<std::shared_ptr<CentralWrite>> writes;
        {
            CentralWriter writer(CentralWriterConfig{m_server.connInfo(), kZone,
                                                     GetDBFileName(kDataDbName), DatabaseKey(),
                                                     [](const QString&) {}});
            for (qint64 id : admins) {
                ScheduleChange change;
                change.table = ScheduleTable::Users;
                change.action = ScheduleAction::Delete;
                change.id = id;
                writes << std::make_shared<CentralWrite>();
                writer.write(change, writes.last());
            }
            QTRY_VERIFY_WITH_TIMEOUT(writes[0]->done && writes[1]->done, 5000);
        }
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        QStringList outcomes;
        for (const auto& w : writes)
            outcomes << (w->outcome == CentralWrite::Outcome::Saved ? QStringLiteral("saved")
                                                                    : w->refusal);
        QStringList expected{kLastAdminKept, QStringLiteral("saved")};
        outcomes.sort();
        expected.sort();
        QCOMPARE(outcomes, expected);
        QCOMPARE(m_server.query("SELECT count(*) FROM tpm_user WHERE role = '管理' AND NOT"
                                " deleted"),
                 QStringLiteral("1"));
    }
};

QTEST_GUILESS_MAIN(TestCentralUsers)
#include "tst_CentralUsers.moc"
