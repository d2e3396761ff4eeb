// The zones of a central plan chosen on a player, with a real PostgreSQL server and three real
// players, one in each of the zones 甲, 乙 and 丙: a plan added on 甲's player for 甲 and 乙
// reaches both and not 丙; modified to 乙 only it leaves 甲's copy and 甲 can no longer change
// it; a plan for every zone, added on 甲's web page, reaches 丙; 甲's local copy knows the
// plans' zones and the campus's zone names, from which its editors and page are filled; a
// choice of no zone is refused and changes nothing.

#include "CentralEditing.h"
#include "PgServer.h"
#include "PlayerProcesses.h"
#include "TestDatabase.h"
#include "central/CentralWriter.h"
#include "core/model/PlanEditing.h"
#include "core/model/PlanZoneStore.h"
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

namespace {

const QString kZoneA = QStringLiteral("甲");
const QString kZoneB = QStringLiteral("乙");
const QString kZoneC = QStringLiteral("丙");
const QString kNoZoneText = QStringLiteral("提示: 请至少选择一个播放区域！");

// A one-time plan on a day far ahead, as the editors make it.
Plan oncePlan(const QString& name, qint64 id = 0) {
    Plan plan;
    plan.id = id;
    plan.kind = PlanKind::Once;
    plan.name = name;
    plan.playDate = QDate(2030, 6, 3);
    plan.begin = QTime(8, 0);
    plan.end = QTime(8, 1);
    plan.music = QStringLiteral("/m/bell.mp3");
    return plan;
}

QJsonObject oncePlanJson(const QString& name, const QJsonObject& zones) {
    return {{"kind", "once"},      {"name", name},      {"playDate", "2030-06-04"},
            {"begin", "09:00:00"}, {"end", "09:01:00"}, {"music", "/m/bell.mp3"},
            {"zones", zones}};
}

} // namespace

class TestCentralZones : public QObject {
    Q_OBJECT
private:
    PgServer m_server;
    QTemporaryDir m_home, m_seed, m_dirA, m_dirB, m_dirC;
    QProcess m_playerA, m_playerB, m_playerC;
    quint16 m_port = 0;

    // The editing service of this process over 甲's data folder, as a window of that player
    // has it: its changes go through the central server.
    template <class F> auto withEditingService(F f) {
        return WithCentralEditing(m_server.connInfo(), kZoneA, m_dirA.path(), f);
    }

    // The plan's zones on the server, "*" for every zone; empty when there is no live plan.
    QString serverZones(const QString& name) {
        return m_server.query(QStringLiteral("SELECT coalesce(array_to_string(zones, ','), '*')"
                                             " FROM tpm_plan WHERE planname = '%1'"
                                             " AND NOT deleted")
                                  .arg(name));
    }
    QString centralId(const QString& name) {
        return m_server.query(
            QStringLiteral("SELECT id FROM tpm_plan WHERE planname = '%1'").arg(name));
    }

    // Whether the player has caught up past the plan's last change.
    bool caughtUp(const QString& player, const QString& plan) {
        return m_server.query(QStringLiteral("SELECT applied_revision >= (SELECT revision FROM"
                                             " tpm_plan WHERE planname = '%2') FROM tpm_player"
                                             " WHERE name = '%1'")
                                  .arg(player, plan)) == QLatin1String("t");
    }

    WebClient loggedIn() {
        return WebClient::loggedIn(m_port, QStringLiteral("张老师"), "admin-pw");
    }

private slots:
    void initTestCase() {
        QString error;
        QVERIFY2(m_server.create(&error), qPrintable(error));
        QVERIFY(HeadlessProcess::makeRuntimeFolder(m_home.path()));
        SetDataFolderOverride(m_seed.path());
        QVERIFY(OpenDatabase().ok());
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        const auto init =
            PlayerProcesses::program(m_home.path(), m_seed.path(),
                                     {"--central-init", m_server.connInfo(), "--zone", kZoneA});
        QVERIFY2(init.code == 0, qPrintable(init.errors));
        QCOMPARE(PlayerProcesses::program(
                     m_home.path(), m_dirA.path(),
                     {"--add-user", QStringLiteral("张老师"), QStringLiteral("管理")}, "admin-pw\n")
                     .code,
                 0);

        const auto args = [this](const QString& zone) {
            return PlayerProcesses::playerArgs(m_server.connInfo(), zone, zone + "楼");
        };
        QVERIFY(PlayerProcesses::start(m_playerA, m_home.path(), m_dirA.path(),
                                       args(kZoneA) + QStringList{"--web", "127.0.0.1:0"}, true));
        QVERIFY(PlayerProcesses::start(m_playerB, m_home.path(), m_dirB.path(), args(kZoneB)));
        QVERIFY(PlayerProcesses::start(m_playerC, m_home.path(), m_dirC.path(), args(kZoneC)));
        static const QRegularExpression served(QStringLiteral("网页: http://127.0.0.1:(\\d+)/"));
        QByteArray log;
        QTRY_VERIFY_WITH_TIMEOUT((log += m_playerA.readAllStandardError(),
                                  served.match(QString::fromUtf8(log)).hasMatch()),
                                 10000);
        m_port = quint16(served.match(QString::fromUtf8(log)).captured(1).toUInt());
    }

    void cleanupTestCase() {
        PlayerProcesses::stop(m_playerA);
        PlayerProcesses::stop(m_playerB);
        PlayerProcesses::stop(m_playerC);
        m_server.stop();
    }

    // Every player's zone reaches 甲's copy with the contacts; the page offers them with 甲's
    // own zone.
    void zoneNamesReachTheCopy() {
        const QStringList all = QStringList{kZoneA, kZoneB, kZoneC};
        const auto known = [this] {
            QStringList names =
                PlanZonesFromText(PlayerProcesses::localColumn(
                                      m_dirA.path(), QStringLiteral("select Value from"
                                                                    " tb_Central where Name ="
                                                                    " 'ZoneNames'"))
                                      .value(0))
                    .names;
            names.sort();
            return names;
        };
        QStringList sorted = all;
        sorted.sort();
        QTRY_COMPARE_WITH_TIMEOUT(known(), sorted, 15000);

        WebClient c = loggedIn();
        const QJsonObject zones = c.get("/api/zones").json();
        QCOMPARE(zones["central"], QJsonValue(true));
        QCOMPARE(zones["own"].toString(), kZoneA);
        QStringList offered = zones["names"].toVariant().toStringList();
        offered.sort();
        QCOMPARE(offered, sorted);
    }

    // Added on 甲 for 甲 and 乙: on the server with both, in 甲's and 乙's copies, never in 丙's;
    // 甲's copy and page know its zones.
    void addedForTwoZonesReachesBoth() {
        const EditOutcome added = withEditingService([](PlanLists& lists, Reporter& reporter) {
            return PlanEditing(lists, Actor::LocalWindow(), reporter)
                .AddPlan(oncePlan(QStringLiteral("两区铃")), PlanZones::Only({kZoneA, kZoneB}));
        });
        QVERIFY2(added.ok, qPrintable(added.message));
        QCOMPARE(serverZones(QStringLiteral("两区铃")), kZoneA + "," + kZoneB);
        QVERIFY(PlayerProcesses::planNamesOf(m_dirA.path()).contains(QStringLiteral("两区铃")));
        QTRY_VERIFY_WITH_TIMEOUT(
            PlayerProcesses::planNamesOf(m_dirB.path()).contains(QStringLiteral("两区铃")), 2000);
        QTRY_VERIFY_WITH_TIMEOUT(caughtUp(kZoneC + "楼", QStringLiteral("两区铃")), 10000);
        QVERIFY(!PlayerProcesses::planNamesOf(m_dirC.path()).contains(QStringLiteral("两区铃")));

        const qint64 id = centralId(QStringLiteral("两区铃")).toLongLong();
        const std::optional<PlanZones> stored = withEditingService([id](PlanLists&, Reporter&) {
            std::optional<PlanZones> zones;
            StoredPlanZones(TestDb(), id, &zones);
            return zones;
        });
        QCOMPARE(stored, std::optional(PlanZones::Only({kZoneA, kZoneB})));
        // 甲's engine lists the plan once it has seen its copy change (within a second).
        WebClient c = loggedIn();
        const QByteArray path = "/api/plan?kind=once&id=" + QByteArray::number(id);
        QTRY_COMPARE_WITH_TIMEOUT(c.get(path).status, 200, 3000);
        const WebReply plan = c.get(path);
        QCOMPARE(plan.json()["plan"].toObject()["zones"].toObject(),
                 (QJsonObject{{"every", false}, {"names", QJsonArray{kZoneA, kZoneB}}}));
    }

    // Modified on 甲 to 乙 only: it leaves 甲's copy (a success, not a lost row), stays in 乙's
    // with the change; 甲 can then change it no more.
    void modifiedAwayLeavesThisCopy() {
        const qint64 id = centralId(QStringLiteral("两区铃")).toLongLong();
        Plan later = oncePlan(QStringLiteral("两区铃"), id);
        later.begin = QTime(10, 0);
        later.end = QTime(10, 1);
        const EditOutcome moved =
            withEditingService([&later](PlanLists& lists, Reporter& reporter) {
                return PlanEditing(lists, Actor::LocalWindow(), reporter)
                    .ModifyPlan(later, PlanZones::Only({kZoneB}));
            });
        QVERIFY2(moved.ok, qPrintable(moved.message));
        QVERIFY2(moved.message.startsWith(QStringLiteral("修改成功！")), qPrintable(moved.message));
        QCOMPARE(serverZones(QStringLiteral("两区铃")), kZoneB);
        QVERIFY(!PlayerProcesses::planNamesOf(m_dirA.path()).contains(QStringLiteral("两区铃")));
        QCOMPARE(PlayerProcesses::localColumn(m_dirA.path(),
                                              QStringLiteral("select PlanID from tb_PlanZone where"
                                                             " PlanID = %1")
                                                  .arg(id)),
                 QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(
            PlayerProcesses::localColumn(
                m_dirB.path(),
                QStringLiteral("select BeginTime from tb_Plan where PlanName = '两区铃'")),
            QStringList{QStringLiteral("10:00:00")}, 2000);

        Plan back = later;
        back.begin = QTime(11, 0);
        back.end = QTime(11, 1);
        const EditOutcome again = withEditingService([&back](PlanLists& lists, Reporter& reporter) {
            return PlanEditing(lists, Actor::LocalWindow(), reporter)
                .ModifyPlan(back, PlanZones::Only({kZoneA}));
        });
        QVERIFY(!again.ok);
        QCOMPARE(serverZones(QStringLiteral("两区铃")), kZoneB);
        QCOMPARE(m_server.query("SELECT begintime FROM tpm_plan WHERE planname = '两区铃'"),
                 QStringLiteral("10:00:00"));
    }

    // "全部区域" on 甲's web page: stored as every zone, in 丙's copy too; the page reads it so.
    void everyZoneReachesAThird() {
        WebClient c = loggedIn();
        const WebReply r =
            c.post("/api/plans", oncePlanJson(QStringLiteral("全区铃"), {{"every", true}}));
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(serverZones(QStringLiteral("全区铃")), QStringLiteral("*"));
        for (const QTemporaryDir* d : {&m_dirB, &m_dirC})
            QTRY_VERIFY_WITH_TIMEOUT(
                PlayerProcesses::planNamesOf(d->path()).contains(QStringLiteral("全区铃")), 2000);
        const WebReply plan =
            c.get("/api/plan?kind=once&id=" + centralId(QStringLiteral("全区铃")).toUtf8());
        QCOMPARE(plan.json()["plan"].toObject()["zones"].toObject()["every"], QJsonValue(true));
    }

    // A copy made before its plans' zones were kept (no tb_PlanZone) is taken again in full
    // when its player starts: its plans stay, and their zones are known.
    void copyWithoutZonesIsTakenAgain() {
        PlayerProcesses::stop(m_playerB);
        SetDataFolderOverride(m_dirB.path());
        QVERIFY(ExecuteSQL(QStringLiteral("drop table tb_PlanZone")).ok());
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        const QStringList plans = PlayerProcesses::planNamesOf(m_dirB.path());
        QVERIFY(PlayerProcesses::start(
            m_playerB, m_home.path(), m_dirB.path(),
            PlayerProcesses::playerArgs(m_server.connInfo(), kZoneB, kZoneB + "楼")));
        const QString zonesOfB =
            QStringLiteral("select p.PlanName || '=' || coalesce(z.Zones, '*') from tb_Plan p"
                           " join tb_PlanZone z on z.PlanID = p.ID");
        QTRY_COMPARE_WITH_TIMEOUT(
            PlayerProcesses::localColumn(m_dirB.path(), zonesOfB),
            (QStringList{QStringLiteral("两区铃=[\"乙\"]"), QStringLiteral("全区铃=*")}), 10000);
        QCOMPARE(PlayerProcesses::planNamesOf(m_dirB.path()), plans);
    }

    // No zone chosen, on an add or a modification, through the editing service or the page:
    // refused with the editors' message, nothing changes on the server.
    void noZoneIsRefused_data() {
        QTest::addColumn<bool>("web");
        QTest::addColumn<bool>("modify");
        QTest::newRow("service add") << false << false;
        QTest::newRow("service modify") << false << true;
        QTest::newRow("page add") << true << false;
        QTest::newRow("page modify") << true << true;
    }
    void noZoneIsRefused() {
        QFETCH(bool, web);
        QFETCH(bool, modify);
        const QString plans = QStringLiteral("SELECT string_agg(planname || '|' || begintime ||"
                                             " '|' || coalesce(array_to_string(zones, ','), '*'),"
                                             " ';' ORDER BY id) FROM tpm_plan");
        const QString before = m_server.query(plans);
        const QString id = centralId(QStringLiteral("全区铃"));
        const QString name = modify ? QStringLiteral("全区铃") : QStringLiteral("无区铃");
        EditOutcome outcome;
        if (web) {
            WebClient c = loggedIn();
            QJsonObject body = oncePlanJson(name, {{"every", false}, {"names", QJsonArray{}}});
            body["begin"] = "12:00:00";
            body["end"] = "12:01:00";
            if (modify)
                body["id"] = id;
            const WebReply r = c.post(modify ? "/api/plans/modify" : "/api/plans", body);
            QCOMPARE(r.status, 422);
            outcome.message = r.json()["message"].toString();
            QCOMPARE(r.json()["field"].toString(), QStringLiteral("zones"));
        } else {
            Plan plan = oncePlan(name, modify ? id.toLongLong() : 0);
            plan.begin = QTime(12, 0);
            plan.end = QTime(12, 1);
            outcome = withEditingService([&](PlanLists& lists, Reporter& reporter) {
                PlanEditing editing(lists, Actor::LocalWindow(), reporter);
                return modify ? editing.ModifyPlan(plan, PlanZones::Only({}))
                              : editing.AddPlan(plan, PlanZones::Only({}));
            });
            QVERIFY(!outcome.ok);
            QCOMPARE(outcome.field, EditField::Zones);
        }
        QCOMPARE(outcome.message, kNoZoneText);
        QCOMPARE(m_server.query(plans), before);
    }
};

QTEST_GUILESS_MAIN(TestCentralZones)
#include "tst_CentralZones.moc"
