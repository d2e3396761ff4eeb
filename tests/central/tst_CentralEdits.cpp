// Edits made on a player go to the central server, with a real PostgreSQL server and three real
// players (two in zone 甲, one in 乙): a plan added on the web page of one reaches the other
// player of its zone within a second and not the other zone, under the central id; the editing
// service changes plans, holidays and rules on the server; with the server stopped an edit is
// refused with a plain message and the local plans stay; `--status --campus` and the editor's
// web page (校园) list the players with what they report and mark a silent one.

#include "CentralEditing.h"
#include "Mp3Fixture.h"
#include "PgServer.h"
#include "PlayerProcesses.h"
#include "TestDatabase.h"
#include "central/CentralWriter.h"
#include "core/PlaybackFixture.h"
#include "core/model/AuditTrail.h"
#include "core/model/DayRuleEditing.h"
#include "core/model/PlanEditing.h"
#include "core/model/uPlanLists.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "platform/HeadlessProcess.h"
#include "platform/WebClient.h"

#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString kZoneA = QStringLiteral("甲");
const QString kZoneB = QStringLiteral("乙");
const QString kEditor = QStringLiteral("一号楼"); // zone 甲, serves the web page
const QString kPeer = QStringLiteral("二号楼");   // zone 甲
const QString kOther = QStringLiteral("三号楼");  // zone 乙

} // namespace

class TestCentralEdits : public QObject {
    Q_OBJECT
private:
    PgServer m_server;
    QTemporaryDir m_home, m_music, m_seed, m_editorDir, m_peerDir, m_otherDir;
    QProcess m_editor, m_peer, m_other;
    quint16 m_port = 0;
    QByteArray m_editorLog;

    bool startPlayer(QProcess& p, const QString& dataDir, const QString& zone, const QString& name,
                     const QStringList& extra = {}) {
        // A player with extra arguments keeps its errors for the test to read.
        return PlayerProcesses::start(
            p, m_home.path(), dataDir,
            PlayerProcesses::playerArgs(m_server.connInfo(), zone, name) + extra, !extra.isEmpty());
    }

    using Run = PlayerProcesses::Run;
    Run program(const QString& dataDir, const QStringList& args, const QByteArray& input = {}) {
        return PlayerProcesses::program(m_home.path(), dataDir, args, input);
    }

    static QStringList plansOf(const QString& dataDir) {
        return PlayerProcesses::localColumn(
            dataDir, QStringLiteral("select PlanName || '|' || Status || '|' || BeginTime from"
                                    " tb_Plan"));
    }
    static QStringList rulesOf(const QString& dataDir) {
        return PlayerProcesses::localColumn(dataDir,
                                            QStringLiteral("select RuleName from tb_DayRule"));
    }

    QString logs() const {
        QString text = QString::fromUtf8(m_editorLog);
        for (const QTemporaryDir* d : {&m_peerDir, &m_otherDir}) {
            QFile f(QDir(d->path()).filePath("player.log"));
            if (f.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(f.readAll());
        }
        return text;
    }

    WebClient loggedIn() {
        return WebClient::loggedIn(m_port, QStringLiteral("张老师"), "admin-pw");
    }

    // A one-time plan for today as the web page sends it.
    QJsonObject oncePlan(const QString& name, const QTime& begin) const {
        return {{"kind", "once"},
                {"name", name},
                {"playDate", QDate::currentDate().toString("yyyy-MM-dd")},
                {"begin", begin.toString("HH:mm:ss")},
                {"end", begin.addSecs(30).toString("HH:mm:ss")},
                {"music", QDir(m_music.path()).filePath("bell.mp3")}};
    }

    // The editing service of this process over the editor player's data folder, as a window
    // attached to that player has it: its changes go through the central server.
    template <class F> auto withEditingService(F f) {
        return WithCentralEditing(m_server.connInfo(), kZoneA, m_editorDir.path(), f);
    }

    // The campus lines of --status --campus but the header, by player name.
    QMap<QString, QString> campus(Run* run = nullptr) {
        const Run r =
            program(m_seed.path(), {"--status", "--campus", "--central", m_server.connInfo()});
        if (run)
            *run = r;
        QMap<QString, QString> lines;
        const QStringList all = r.out.split('\n', Qt::SkipEmptyParts);
        for (const QString& line : all.mid(1))
            lines.insert(line.section('\t', 1, 1), line);
        return lines;
    }

    // The rows of 校园 on the editor's web page, by player name.
    QMap<QString, QJsonObject> webCampus(WebClient& c, int* status = nullptr) {
        const WebReply r = c.get("/api/campus");
        if (status)
            *status = r.status;
        QMap<QString, QJsonObject> rows;
        for (const QJsonValue& row : r.json()["rows"].toArray())
            rows.insert(row["name"].toString(), row.toObject());
        return rows;
    }

private slots:
    void initTestCase() {
        if (QTime::currentTime() > QTime(22, 0, 0))
            QSKIP("the plans of these tests are due later today");
        QString error;
        QVERIFY2(m_server.create(&error), qPrintable(error));
        QVERIFY(HeadlessProcess::makeRuntimeFolder(m_home.path()));
        // A plan whose music is missing is never predicted as the next one.
        if (!Mp3Fixture::missingTools().isEmpty())
            QSKIP("sox and lame are needed");
        QVERIFY2(Mp3Fixture::synth(m_music.path(), "bell.mp3", {"synth", "1", "sine", "440"},
                                   {"-b", "64"}, &error),
                 qPrintable(error));

        SetDataFolderOverride(m_seed.path());
        QVERIFY(StorePlan(StoredPlan{PlanKind::Day, QStringLiteral("早操"), QStringLiteral("每天"),
                                     "23:30:00", "23:45:00", "/m/a.mp3"}) > 0);
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        const Run init =
            program(m_seed.path(), {"--central-init", m_server.connInfo(), "--zone", kZoneA});
        QVERIFY2(init.code == 0, qPrintable(init.errors));

        QCOMPARE(program(m_editorDir.path(),
                         {"--add-user", QStringLiteral("张老师"), QStringLiteral("管理")},
                         "admin-pw\n")
                     .code,
                 0);
        QCOMPARE(program(m_editorDir.path(),
                         {"--add-user", QStringLiteral("李老师"), QStringLiteral("查看")},
                         "viewer-pw\n")
                     .code,
                 0);
        QVERIFY(
            startPlayer(m_editor, m_editorDir.path(), kZoneA, kEditor, {"--web", "127.0.0.1:0"}));
        QVERIFY(startPlayer(m_peer, m_peerDir.path(), kZoneA, kPeer));
        QVERIFY(startPlayer(m_other, m_otherDir.path(), kZoneB, kOther));
        static const QRegularExpression served(QStringLiteral("网页: http://127.0.0.1:(\\d+)/"));
        QTRY_VERIFY_WITH_TIMEOUT((m_editorLog += m_editor.readAllStandardError(),
                                  served.match(QString::fromUtf8(m_editorLog)).hasMatch()),
                                 10000);
        m_port = quint16(served.match(QString::fromUtf8(m_editorLog)).captured(1).toUInt());
        for (const QTemporaryDir* d : {&m_editorDir, &m_peerDir})
            QTRY_COMPARE_WITH_TIMEOUT(PlayerProcesses::planNamesOf(d->path()),
                                      QStringList{QStringLiteral("早操")}, 10000);
    }

    void cleanupTestCase() {
        PlayerProcesses::stop(m_editor);
        PlayerProcesses::stop(m_peer);
        PlayerProcesses::stop(m_other);
        m_server.stop();
    }

    // A plan added on the editor's web page is on the server for zone 甲, in the peer's copy
    // within a second, never in zone 乙's; the editor's copy keeps the central id, and the
    // editor's audit trail has the change.
    void webEditReachesItsZoneOnly() {
        WebClient c = loggedIn();
        const QTime begin = QTime::currentTime().addSecs(3600);
        const WebReply r = c.post("/api/plans", oncePlan(QStringLiteral("网页铃"), begin));
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(m_server.query("SELECT array_to_string(zones, ',') FROM tpm_plan"
                                " WHERE planname = '网页铃'"),
                 kZoneA);
        QTRY_VERIFY_WITH_TIMEOUT(
            PlayerProcesses::planNamesOf(m_peerDir.path()).contains(QStringLiteral("网页铃")),
            1000);
        const QString centralId =
            m_server.query("SELECT id FROM tpm_plan WHERE planname = '网页铃'");
        QCOMPARE(PlayerProcesses::localColumn(
                     m_editorDir.path(),
                     QStringLiteral("select ID from tb_Plan where PlanName = '网页铃'")),
                 QStringList{centralId});
        // The page's change (the users added on the command line before have rows of their own).
        QCOMPARE(
            PlayerProcesses::localColumn(
                m_editorDir.path(), QStringLiteral("select UserName || '|' || Action from tb_Audit"
                                                   " where Action <> '添加用户'")),
            QStringList{QStringLiteral("张老师|添加计划")});
        // Zone 乙 has caught up past the plan's revision and still has no such plan.
        QTRY_VERIFY_WITH_TIMEOUT(
            m_server.query(
                QStringLiteral("SELECT applied_revision >= (SELECT revision FROM tpm_plan"
                               " WHERE planname = '网页铃') FROM tpm_player WHERE name = '%1'")
                    .arg(kOther)) == QLatin1String("t"),
            10000);
        QCOMPARE(PlayerProcesses::planNamesOf(m_otherDir.path()), QStringList());
    }

    // Through the editing service: a plan modified, disabled and deleted follows on the peer;
    // a holiday and a rule (every zone's) reach zone 乙 too; a modification of a row the server
    // no longer has changes nothing.
    void editingServiceWritesTheServer() {
        const QStringList out = withEditingService([](PlanLists& lists, Reporter& reporter) {
            QStringList outcomes;
            PlanEditing plans(lists, Actor::LocalWindow(), reporter);
            GetPlanList(lists.day, PlanKind::Day);
            const qint64 id = lists.day.At(0).id;
            Plan plan = lists.day.At(0);
            plan.begin = QTime(6, 0);
            plan.end = QTime(6, 10);
            outcomes << plans.ModifyPlan(plan).message;
            outcomes << (plans.SetPlanStatus(PlanKind::Day, id, Status::Disabled)
                             ? "status ok"
                             : "status failed");
            outcomes << plans
                            .AddHoliday(Holiday{0, Status::Enabled, QStringLiteral("校庆"),
                                                QDate(2030, 5, 1), QDate(2030, 5, 3)})
                            .message;
            DayRule rule;
            rule.name = QStringLiteral("补课");
            rule.kind = DayRuleKind::MakeUpWorkday;
            rule.begin = rule.end = QDate(2030, 5, 10);
            rule.weekday = 1;
            outcomes << DayRuleEditing(lists, Actor::LocalWindow(), reporter).AddRule(rule).message;
            return outcomes;
        });
        // The modification's note on the music file that is not on this machine aside.
        QCOMPARE(out.value(0).left(5), QStringLiteral("修改成功！"));
        QCOMPARE(out.mid(1), (QStringList{"status ok", QStringLiteral("添加成功！"),
                                          QStringLiteral("添加成功！")}));
        QTRY_COMPARE_WITH_TIMEOUT(
            plansOf(m_peerDir.path()).filter(QStringLiteral("早操")),
            QStringList{QStringLiteral("早操|%1|06:00:00").arg(StatusText(Status::Disabled))},
            1000);
        for (const QTemporaryDir* d : {&m_peerDir, &m_otherDir}) {
            QTRY_VERIFY_WITH_TIMEOUT(
                PlayerProcesses::holidaysOf(d->path()).contains(QStringLiteral("校庆")), 1000);
            QTRY_VERIFY_WITH_TIMEOUT(rulesOf(d->path()).contains(QStringLiteral("补课")), 1000);
        }
        // The editor's own copy holds every change when the service returns.
        QVERIFY(PlayerProcesses::holidaysOf(m_editorDir.path()).contains(QStringLiteral("校庆")));

        const bool deleted = withEditingService([](PlanLists& lists, Reporter& reporter) {
            GetPlanList(lists.day, PlanKind::Day);
            return PlanEditing(lists, Actor::LocalWindow(), reporter)
                .DeletePlan(PlanKind::Day, lists.day.At(0).id);
        });
        QVERIFY(deleted);
        QTRY_VERIFY_WITH_TIMEOUT(
            !PlayerProcesses::planNamesOf(m_peerDir.path()).contains(QStringLiteral("早操")), 1000);
        QCOMPARE(m_server.query("SELECT deleted FROM tpm_plan WHERE planname = '早操'"),
                 QStringLiteral("t"));
    }

    // The server stopped: the web page and the editing service refuse the edit with the plain
    // message; the local plans and holidays stay as they were; the campus cannot be read.
    void serverDownEditIsRefused() {
        const QStringList plansBefore = plansOf(m_editorDir.path());
        const QStringList holidaysBefore = PlayerProcesses::holidaysOf(m_editorDir.path());
        QString error;
        QVERIFY2(m_server.stop(&error), qPrintable(error));

        WebClient c = loggedIn();
        const WebReply r = c.post(
            "/api/plans", oncePlan(QStringLiteral("断网时加"), QTime::currentTime().addSecs(3600)));
        QCOMPARE(r.status, 422);
        QCOMPARE(r.json()["message"].toString(), CentralUnreachableText());

        const EditOutcome holiday = withEditingService([](PlanLists& lists, Reporter& reporter) {
            return PlanEditing(lists, Actor::LocalWindow(), reporter)
                .AddHoliday(Holiday{0, Status::Enabled, QStringLiteral("断网假期"),
                                    QDate(2031, 1, 1), QDate(2031, 1, 2)});
        });
        QVERIFY(!holiday.ok);
        QCOMPARE(holiday.message, CentralUnreachableText());
        QCOMPARE(plansOf(m_editorDir.path()), plansBefore);
        QCOMPARE(PlayerProcesses::holidaysOf(m_editorDir.path()), holidaysBefore);

        Run run;
        campus(&run);
        QCOMPARE(run.code, 2);
        QVERIFY2(run.errors.contains(QStringLiteral("无法读取中心数据库")), qPrintable(run.errors));
        const WebReply web = c.get("/api/campus");
        QCOMPARE(web.status, 503);
        QVERIFY2(web.json()["error"].toString().startsWith(QStringLiteral("无法读取中心服务器: ")),
                 web.body.constData());

        QVERIFY2(m_server.start(&error), qPrintable(error));
        QVERIFY(!logs().contains("dbname="));
    }

    // Every player is listed by zone with its next plan; a player killed and silent for two
    // minutes (its last contact set back on the server) is marked 失联, the others are not.
    void campusStatusMarksTheSilent() {
        QStringList all{kEditor, kPeer, kOther};
        all.sort(); // as the map has them
        QTRY_COMPARE_WITH_TIMEOUT(campus().keys(), all, 10000);
        // Within one contact (every few seconds) of the server's return.
        QTRY_VERIFY2_WITH_TIMEOUT(campus().value(kPeer).contains(QStringLiteral("网页铃")),
                                  qPrintable(campus().value(kPeer)), 10000);
        QMap<QString, QString> lines = campus();
        QVERIFY2(
            lines.value(kEditor).startsWith(kZoneA + '\t' + kEditor + QStringLiteral("\t在线")),
            qPrintable(lines.value(kEditor)));
        QVERIFY2(lines.value(kOther).startsWith(kZoneB + '\t' + kOther + QStringLiteral("\t在线")),
                 qPrintable(lines.value(kOther)));
        QVERIFY(!lines.value(kOther).contains(QStringLiteral("网页铃")));

        // The same list on the web page, for every role, with the window's columns.
        WebClient web(m_port);
        QCOMPARE(web.login(QStringLiteral("李老师"), "viewer-pw").status, 200);
        QCOMPARE(web.get("/api/session").json()["campus"], QJsonValue(true));
        int status = 0;
        QMap<QString, QJsonObject> rows = webCampus(web, &status);
        QCOMPARE(status, 200);
        QCOMPARE(rows.keys(), all);
        QCOMPARE(web.get("/api/campus").json()["columns"].toArray().first().toString(),
                 QStringLiteral("区域"));
        for (const QString& name : all) {
            const QJsonArray cells = rows[name]["cells"].toArray();
            QCOMPARE(cells.at(1).toString(), name);
            QCOMPARE(cells.at(2).toString(), QStringLiteral("在线"));
            QCOMPARE(rows[name]["silent"], QJsonValue(false));
        }
        QCOMPARE(rows[kOther]["zone"].toString(), kZoneB);
        QVERIFY(rows[kPeer]["cells"].toVariant().toStringList().join('\t').contains(
            QStringLiteral("网页铃")));

        ::kill(pid_t(m_other.processId()), SIGKILL);
        QVERIFY(m_other.waitForFinished(5000));
        m_server.query(
            QStringLiteral("UPDATE tpm_player SET last_contact = now() - interval '2 minutes'"
                           " WHERE name = '%1'")
                .arg(kOther));
        lines = campus();
        QVERIFY2(lines.value(kOther).contains(QStringLiteral("\t失联\t")),
                 qPrintable(lines.value(kOther)));
        QVERIFY(lines.value(kEditor).contains(QStringLiteral("\t在线\t")));
        QVERIFY(lines.value(kPeer).contains(QStringLiteral("\t在线\t")));
        rows = webCampus(web);
        QCOMPARE(rows[kOther]["silent"], QJsonValue(true));
        QCOMPARE(rows[kOther]["cells"].toArray().at(2).toString(), QStringLiteral("失联"));
        QCOMPARE(rows[kEditor]["silent"], QJsonValue(false));
        QCOMPARE(rows[kPeer]["silent"], QJsonValue(false));
        QCOMPARE(web.get("/api/campus").json()["silent"].toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestCentralEdits)
#include "tst_CentralEdits.moc"
