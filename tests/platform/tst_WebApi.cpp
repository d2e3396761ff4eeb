// The web page's calls over real HTTP against a real engine process (--headless --web): login
// and logout, the slow-down after wrong passwords, role and CSRF refusals that change nothing,
// a plan added through the page that is previewed, plays, is logged and audited, stored text
// returned as data, requests outside the page or too large refused, and sessions that follow
// their user as another program changes it.

#include "HeadlessProcess.h"
#include "Mp3Fixture.h"
#include "TestDatabase.h"
#include "WebClient.h"
#include "WebEngineProcess.h"
#include "core/PlaybackFixture.h"
#include "core/access/UserStore.h"
#include "core/model/AuditTrail.h"
#include "core/model/UserEditing.h"
#include "core/storage/SqliteHelper.h"
#include "platform/web/WebSessions.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

class TestWebApi : public QObject {
    Q_OBJECT
private:
    WebEngineProcess m_web;

    WebClient loggedIn(const QString& name, const QString& password) {
        return WebClient::loggedIn(m_web.port, name, password);
    }

    // The rows of a plan list as the page gets them: each row's cells joined by tabs.
    QStringList planRows(const WebClient& c, const QByteArray& kind) {
        QStringList rows;
        for (const QJsonValue row : c.get("/api/plans?kind=" + kind).json()["rows"].toArray()) {
            QStringList cells;
            for (const QJsonValue cell : row["cells"].toArray())
                cells << cell.toString();
            rows << cells.join('\t');
        }
        return rows;
    }

    // Each row of a list (a plan list's "/api/plans?kind=once", "/api/holidays", "/api/rules")
    // as its cells joined by tabs, after its id.
    QStringList listRows(const WebClient& c, const QByteArray& path) {
        QStringList rows;
        for (const QJsonValue row : c.get(path).json()["rows"].toArray()) {
            QStringList cells{row["id"].toString()};
            for (const QJsonValue cell : row["cells"].toArray())
                cells << cell.toString();
            rows << cells.join('\t');
        }
        return rows;
    }
    // The id of the row of the list that shows the name; empty when none does.
    QString idOf(const WebClient& c, const QByteArray& path, const QString& name) {
        for (const QString& row : listRows(c, path))
            if (row.split('\t').contains(name))
                return row.section('\t', 0, 0);
        return {};
    }
    // All that the page may change: the plan lists, the holidays and the rules.
    QStringList everything(const WebClient& c) {
        QStringList all;
        for (const QByteArray path :
             {"/api/plans?kind=once", "/api/plans?kind=day", "/api/plans?kind=week",
              "/api/plans?kind=month", "/api/holidays", "/api/rules"})
            all << listRows(c, path);
        return all;
    }

    // Reads the engine's database through a connection of this process.
    template <class F> auto readDatabase(F f) {
        SetDataFolderOverride(m_web.data.path());
        auto result = f();
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        return result;
    }
    QList<AuditEntry> audit() {
        return readDatabase([] {
            QList<AuditEntry> entries;
            ListAudit(TestDb(), 100, &entries);
            return entries;
        });
    }

    // What a refused change must leave as it was: the settings file, the users, the audit
    // trail, the volume and the open messages.
    QString adminState() {
        QFile config(QDir(m_web.data.path()).filePath("Config.ini"));
        const QByteArray settings = config.open(QIODevice::ReadOnly) ? config.readAll() : "";
        const QStringList users = readDatabase([] {
            QList<User> list;
            UserStore::ListUsers(TestDb(), &list);
            QStringList out;
            for (const User& u : list)
                out << u.name + '=' + RoleText(u.role);
            return out;
        });
        const QJsonObject today =
            loggedIn(QStringLiteral("小李"), "viewer-pw").get("/api/today").json();
        return QString::fromUtf8(settings) + '\n' + users.join(',') + '\n' +
               QString::number(audit().size()) + '\n' +
               QJsonDocument(today["volume"].toObject()).toJson() +
               QJsonDocument(today["messages"].toArray()).toJson();
    }

    // Whether the stream brings another live update of 今天 before it ends or 5 s pass.
    static bool updateArrives(QTcpSocket& stream) {
        QByteArray seen;
        QElapsedTimer timer;
        timer.start();
        while (!seen.contains("event: today") && timer.elapsed() < 5000 &&
               stream.state() == QAbstractSocket::ConnectedState) {
            stream.waitForReadyRead(200);
            seen += stream.readAll();
        }
        return seen.contains("event: today");
    }

    // The id of the user of that name as the users page lists it; empty when not listed.
    static QString userId(const WebClient& admin, const QString& name) {
        for (const QJsonValue u : admin.get("/api/users").json()["users"].toArray())
            if (u["name"].toString() == name)
                return u["id"].toString();
        return {};
    }

    static QJsonObject settingsBody(bool autorun, const QString& shutdown1) {
        QJsonArray slotList;
        for (int i = 0; i < 6; ++i)
            slotList << QJsonObject{{"action", i < 3 ? "shutdown" : "restart"},
                                    {"on", i == 0},
                                    {"time", i == 0 ? shutdown1 : "00:00:00"}};
        return {{"autorun", autorun}, {"powerSlots", slotList}};
    }

    static QJsonObject oncePlan(const QString& name, const QTime& begin, const QString& music) {
        return {{"kind", "once"},
                {"name", name},
                {"playDate", QDate::currentDate().toString("yyyy-MM-dd")},
                {"begin", begin.toString("HH:mm:ss")},
                {"end", begin.addSecs(30).toString("HH:mm:ss")},
                {"music", music}};
    }

    static QJsonObject holiday(const QString& name, const QString& begin, const QString& end) {
        return {{"name", name}, {"begin", begin}, {"end", end}};
    }
    static QJsonObject makeUpRule(const QString& name, const QString& date, int weekday) {
        return {{"name", name},
                {"kind", "makeUp"},
                {"begin", date},
                {"end", date},
                {"weekday", weekday}};
    }

    // A plan, a holiday and a rule that the refused calls aim at.
    QString m_seedPlan, m_seedHoliday, m_seedRule;

private slots:
    void initTestCase() {
        const QString error =
            m_web.start({{QStringLiteral("张老师"), QStringLiteral("管理"), "admin-pw"},
                         {QStringLiteral("小李"), QStringLiteral("查看"), "viewer-pw"},
                         {QStringLiteral("王师傅"), QStringLiteral("操作"), "operator-pw"}});
        QVERIFY2(error.isEmpty(), qPrintable(error));

        WebClient admin = loggedIn(QStringLiteral("张老师"), "admin-pw");
        QJsonObject seed = oncePlan(QStringLiteral("种子计划"), QTime(6, 0), "/x.mp3");
        seed["playDate"] = "2030-01-01";
        QCOMPARE(admin.post("/api/plans", seed).status, 200);
        QCOMPARE(admin
                     .post("/api/holidays",
                           holiday(QStringLiteral("种子假期"), "2030-01-01", "2030-01-02"))
                     .status,
                 200);
        QCOMPARE(admin.post("/api/rules", makeUpRule(QStringLiteral("种子调休"), "2030-01-05", 1))
                     .status,
                 200);
        m_seedPlan = idOf(admin, "/api/plans?kind=once", QStringLiteral("种子计划"));
        m_seedHoliday = idOf(admin, "/api/holidays", QStringLiteral("种子假期"));
        m_seedRule = idOf(admin, "/api/rules", QStringLiteral("种子调休"));
        QVERIFY(!m_seedPlan.isEmpty() && !m_seedHoliday.isEmpty() && !m_seedRule.isEmpty());
    }

    void cleanupTestCase() { m_web.stop(); }

    void loginAndLogout() {
        WebClient c(m_web.port);
        QCOMPARE(c.get("/api/today").status, 401);
        const WebReply login = c.login(QStringLiteral("张老师"), "admin-pw");
        QCOMPARE(login.status, 200);
        QCOMPARE(login.json()["role"].toString(), QStringLiteral("管理"));
        const QByteArray cookie = login.header("set-cookie");
        // Plain HTTP (loopback): a cookie marked Secure would not come back.
        QVERIFY2(cookie.contains("HttpOnly") && cookie.contains("SameSite=Strict") &&
                     cookie.contains("Max-Age=") && !cookie.contains("Secure"),
                 cookie.constData());
        const WebReply today = c.get("/api/today");
        QCOMPARE(today.status, 200);
        QCOMPARE(today.json()["dayKind"].toString(), QStringLiteral("常规"));
        QVERIFY(today.json()["queue"].toObject()["columns"].toArray().contains(
            QStringLiteral("计划名称")));
        // Logout is a change: without the token it is refused and the session lives on.
        QCOMPARE(c.post("/api/logout", {}, false).status, 403);
        QCOMPARE(c.get("/api/today").status, 200);
        const WebReply logout = c.post("/api/logout", {});
        QCOMPARE(logout.status, 200);
        QVERIFY(logout.header("set-cookie").contains("Max-Age=0"));
        QCOMPARE(c.get("/api/today").status, 401);
        QCOMPARE(c.get("/api/events").status, 401);
    }

    // An engine that follows no central schedule offers no 校园 (see tst_CentralEdits for one
    // that does).
    void campusOnlyOnAPlayer() {
        WebClient c = loggedIn(QStringLiteral("小李"), "viewer-pw");
        QCOMPARE(c.get("/api/session").json()["campus"], QJsonValue(false));
        QCOMPARE(c.get("/api/campus").status, 404);
    }

    // A live page gets 今天 as a server-sent event at once and again within a second.
    void eventsStream() {
        WebClient c = loggedIn(QStringLiteral("小李"), "viewer-pw");
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_web.port);
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + c.cookie +
                     "\r\n\r\n");
        QByteArray stream;
        QElapsedTimer timer;
        timer.start();
        while (stream.count("event: today") < 2 && timer.elapsed() < 5000) {
            socket.waitForReadyRead(200);
            stream += socket.readAll();
        }
        QVERIFY2(stream.startsWith("HTTP/1.1 200"), stream.constData());
        QVERIFY(stream.contains("text/event-stream"));
        QVERIFY2(stream.count("event: today") >= 2, stream.constData());
        QVERIFY(stream.contains(QStringLiteral("\"dayKind\":\"常规\"").toUtf8()));
        QVERIFY2(timer.elapsed() < 2500, QByteArray::number(timer.elapsed()).constData());
    }

    // Whoever may not: 403, and the lists and the audit trail stay as they were.
    void refusedChangesChangeNothing_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("withCsrf");
        QTest::addColumn<QJsonObject>("body");
        const QJsonObject plan = oncePlan(QStringLiteral("不该有的计划"), QTime(23, 0), "/x.mp3");
        const QString viewer = QStringLiteral("小李"), admin = QStringLiteral("张老师");
        QTest::newRow("查看 adds a plan")
            << viewer << QByteArray("viewer-pw") << QByteArray("/api/plans") << true << plan;
        QTest::newRow("查看 plays")
            << viewer << QByteArray("viewer-pw") << QByteArray("/api/player") << true
            << QJsonObject{{"action", "play"}};
        QTest::newRow("查看 stops an entry")
            << viewer << QByteArray("viewer-pw") << QByteArray("/api/queue/stop") << true
            << QJsonObject{{"entryId", "1"}};
        QTest::newRow("操作 adds a plan") << QStringLiteral("王师傅") << QByteArray("operator-pw")
                                          << QByteArray("/api/plans") << true << plan;
        QTest::newRow("管理 without CSRF token")
            << admin << QByteArray("admin-pw") << QByteArray("/api/plans") << false << plan;

        const QString operatorName = QStringLiteral("王师傅");
        const QByteArray op("operator-pw"), view("viewer-pw");
        QJsonObject modified = plan;
        modified["id"] = m_seedPlan;
        const QJsonObject seedPlan{{"kind", "once"}, {"id", m_seedPlan}};
        const QJsonObject seedHoliday{{"id", m_seedHoliday}};
        const QJsonObject seedRule{{"id", m_seedRule}};
        const QJsonObject newHoliday =
            holiday(QStringLiteral("不该有的假期"), "2030-02-01", "2030-02-02");
        const QJsonObject newRule = makeUpRule(QStringLiteral("不该有的调休"), "2030-02-03", 2);
        const auto with = [](QJsonObject o, const QJsonObject& more) {
            for (auto it = more.begin(); it != more.end(); ++it)
                o.insert(it.key(), it.value());
            return o;
        };
        const QJsonObject disable{{"enabled", false}};
        QTest::newRow("查看 modifies a plan")
            << viewer << view << QByteArray("/api/plans/modify") << true << modified;
        QTest::newRow("操作 deletes a plan")
            << operatorName << op << QByteArray("/api/plans/delete") << true << seedPlan;
        QTest::newRow("操作 disables a plan")
            << operatorName << op << QByteArray("/api/plans/status") << true
            << with(seedPlan, disable);
        QTest::newRow("操作 adds a holiday")
            << operatorName << op << QByteArray("/api/holidays") << true << newHoliday;
        QTest::newRow("查看 modifies a holiday")
            << viewer << view << QByteArray("/api/holidays/modify") << true
            << with(newHoliday, seedHoliday);
        QTest::newRow("操作 deletes a holiday")
            << operatorName << op << QByteArray("/api/holidays/delete") << true << seedHoliday;
        QTest::newRow("查看 adds a rule")
            << viewer << view << QByteArray("/api/rules") << true << newRule;
        QTest::newRow("操作 modifies a rule")
            << operatorName << op << QByteArray("/api/rules/modify") << true
            << with(newRule, seedRule);
        QTest::newRow("操作 disables a rule")
            << operatorName << op << QByteArray("/api/rules/status") << true
            << with(seedRule, disable);
        QTest::newRow("管理 without CSRF token deletes a plan")
            << admin << QByteArray("admin-pw") << QByteArray("/api/plans/delete") << false
            << seedPlan;
        QTest::newRow("管理 without CSRF token modifies a holiday")
            << admin << QByteArray("admin-pw") << QByteArray("/api/holidays/modify") << false
            << with(newHoliday, seedHoliday);
        QTest::newRow("管理 without CSRF token deletes a rule")
            << admin << QByteArray("admin-pw") << QByteArray("/api/rules/delete") << false
            << seedRule;
    }
    void refusedChangesChangeNothing() {
        QFETCH(QString, user);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, path);
        QFETCH(bool, withCsrf);
        QFETCH(QJsonObject, body);
        WebClient c = loggedIn(user, QString::fromUtf8(password));
        QVERIFY(!c.csrf.isEmpty());
        const QStringList before = everything(c);
        QVERIFY(before.join('\n').contains(QStringLiteral("种子假期")));
        const qsizetype audited = audit().size();
        const WebReply r = c.post(path, body, withCsrf);
        QCOMPARE(r.status, 403);
        QVERIFY(!r.json()["error"].toString().isEmpty());
        QCOMPARE(everything(c), before);
        QCOMPARE(audit().size(), audited);
        // A wrong token is no token.
        c.csrf = "wrong";
        QCOMPARE(c.post(path, body).status, 403);
        QCOMPARE(everything(c), before);
    }

    // The editor's checks, with the editor's words; nothing stored.
    void addPlanRefusedWithEditorsText() {
        WebClient c = loggedIn(QStringLiteral("张老师"), "admin-pw");
        QJsonObject plan = oncePlan(QStringLiteral("时间反了"), QTime(10, 0), "/x.mp3");
        plan["end"] = "09:00:00";
        const WebReply r = c.post("/api/plans", plan);
        QCOMPARE(r.status, 422);
        QCOMPARE(r.json()["message"].toString(),
                 QStringLiteral("提示: 【结束时间】必须大于【开始时间】！"));
        QCOMPARE(r.json()["field"].toString(), QStringLiteral("times"));
        QVERIFY(!planRows(c, "once").join('\n').contains(QStringLiteral("时间反了")));
    }

    // Added through the page: previewed, played, logged and audited with the user and address.
    void addedPlanPlaysAndIsLogged() {
        if (!Mp3Fixture::missingTools().isEmpty())
            QSKIP("sox and lame are needed for the music");
        if (QTime::currentTime() > QTime(23, 58, 0))
            QSKIP("too close to midnight for a plan due in a few seconds");
        QString error;
        QVERIFY2(Mp3Fixture::synth(m_web.data.path(), "web.mp3", {"synth", "2", "sine", "440"},
                                   {"-b", "128"}, &error),
                 qPrintable(error));
        const QString name = QStringLiteral("网页添加的铃声");
        const QTime begin = QTime::currentTime().addSecs(4);
        WebClient c = loggedIn(QStringLiteral("张老师"), "admin-pw");
        const WebReply r = c.post(
            "/api/plans", oncePlan(name, begin, QDir(m_web.data.path()).filePath("web.mp3")));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json()["message"].toString(), QStringLiteral("提示: 添加成功！"));
        QVERIFY(planRows(c, "once").join('\n').contains(name));

        QProcess preview;
        preview.setProcessEnvironment(m_web.env);
        preview.start(HeadlessProcess::programPath(), {"--preview"});
        QVERIFY(preview.waitForFinished(15000));
        const QString previewed = QString::fromUtf8(preview.readAllStandardOutput());
        QVERIFY2(previewed.contains(name) && previewed.contains(begin.toString("HH:mm:ss")),
                 qPrintable(previewed));

        const QList<AuditEntry> entries = audit();
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.first().user, QStringLiteral("张老师"));
        QCOMPARE(entries.first().address, QStringLiteral("127.0.0.1"));
        QCOMPARE(entries.first().action, QStringLiteral("添加计划"));
        QVERIFY(entries.first().after.contains(name));
        QVERIFY(entries.first().before.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(
            readDatabase([] { return LogEntries(); }).contains(name + QStringLiteral("=成功完成")),
            20000);
    }

    // Each change of plans, holidays and rules from the page: the window's texts, one audit row
    // with the user and address, the list changed, and the live plan revision moved on.
    void editsAreAudited_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("message");
        const QString modified = QStringLiteral("修改成功！");
        const QString added = QStringLiteral("添加成功！");
        QTest::newRow("plan modified")
            << QByteArray("plans") << QByteArray("modify") << QStringLiteral("修改计划")
            << modified + QStringLiteral(" 注意: 音乐文件不存在！");
        QTest::newRow("plan disabled") << QByteArray("plans") << QByteArray("status")
                                       << QStringLiteral("设置计划状态") << QString();
        QTest::newRow("plan deleted") << QByteArray("plans") << QByteArray("delete")
                                      << QStringLiteral("删除计划") << QString();
        QTest::newRow("holiday added")
            << QByteArray("holidays") << QByteArray() << QStringLiteral("添加节假日") << added;
        QTest::newRow("holiday modified") << QByteArray("holidays") << QByteArray("modify")
                                          << QStringLiteral("修改节假日") << modified;
        QTest::newRow("holiday disabled") << QByteArray("holidays") << QByteArray("status")
                                          << QStringLiteral("设置节假日状态") << QString();
        QTest::newRow("holiday deleted") << QByteArray("holidays") << QByteArray("delete")
                                         << QStringLiteral("删除节假日") << QString();
        QTest::newRow("rule added")
            << QByteArray("rules") << QByteArray() << QStringLiteral("添加规则") << added;
        QTest::newRow("rule modified") << QByteArray("rules") << QByteArray("modify")
                                       << QStringLiteral("修改规则") << modified;
        QTest::newRow("rule disabled") << QByteArray("rules") << QByteArray("status")
                                       << QStringLiteral("设置规则状态") << QString();
        QTest::newRow("rule deleted") << QByteArray("rules") << QByteArray("delete")
                                      << QStringLiteral("删除规则") << QString();
    }
    void editsAreAudited() {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, command);
        QFETCH(QString, action);
        QFETCH(QString, message);
        WebClient c = loggedIn(QStringLiteral("张老师"), "admin-pw");
        const QString name = QStringLiteral("甲·") + QLatin1String(QTest::currentDataTag());
        const QString renamed = name + QStringLiteral("·改");
        const QByteArray listPath = list == "plans" ? "/api/plans?kind=once" : "/api/" + list;
        const auto bodyNamed = [&](const QString& n) {
            QJsonObject plan = oncePlan(n, QTime(6, 0), "/no/such.mp3");
            plan["playDate"] = "2030-03-01";
            return list == "plans"      ? plan
                   : list == "holidays" ? holiday(n, "2030-03-01", "2030-03-02")
                                        : makeUpRule(n, "2030-03-03", 3);
        };
        QString id;
        if (!command.isEmpty()) {
            const QByteArray addPath = "/api/" + list;
            QCOMPARE(c.post(addPath, bodyNamed(name)).status, 200);
            id = idOf(c, listPath, name);
            QVERIFY(!id.isEmpty());
        }
        QJsonObject body = command == "modify" ? bodyNamed(renamed)
                           : command.isEmpty() ? bodyNamed(name)
                                               : QJsonObject{{"kind", "once"}};
        if (!id.isEmpty())
            body["id"] = id;
        if (command == "status")
            body["enabled"] = false;
        const int revision = c.get("/api/today").json()["planRevision"].toInt();

        const WebReply r =
            c.post("/api/" + list + (command.isEmpty() ? QByteArray() : "/" + command), body);
        QVERIFY2(r.status == 200, r.body.constData());
        if (!message.isEmpty())
            QCOMPARE(r.json()["message"].toString(), message);

        const AuditEntry entry = audit().value(0);
        QCOMPARE(entry.user, QStringLiteral("张老师"));
        QCOMPARE(entry.address, QStringLiteral("127.0.0.1"));
        QCOMPARE(entry.action, action);
        QCOMPARE(entry.before.isEmpty(), command.isEmpty());
        QCOMPARE(entry.after.isEmpty(), command == "delete");
        const QString after = idOf(c, listPath, command == "modify" ? renamed : name);
        if (command == "delete") {
            QVERIFY(entry.before.contains(name));
            QVERIFY(after.isEmpty());
        } else {
            QVERIFY(!after.isEmpty());
            QVERIFY(entry.after.contains(command == "modify" ? renamed : name));
        }
        if (command == "status")
            QVERIFY(listRows(c, listPath).filter(name).value(0).contains(QStringLiteral("已禁用")));
        // Open pages hear of it within a second.
        QTRY_VERIFY_WITH_TIMEOUT(c.get("/api/today").json()["planRevision"].toInt() > revision,
                                 1000);
    }

    // A row deleted meanwhile (by another page or the window): the window's refusal, nothing
    // audited.
    void modifyOfDeletedRowRefused_data() {
        QTest::addColumn<QByteArray>("list");
        QTest::newRow("plan") << QByteArray("plans");
        QTest::newRow("holiday") << QByteArray("holidays");
        QTest::newRow("rule") << QByteArray("rules");
    }
    void modifyOfDeletedRowRefused() {
        QFETCH(QByteArray, list);
        WebClient c = loggedIn(QStringLiteral("张老师"), "admin-pw");
        const QString name = QStringLiteral("已删·") + QLatin1String(list);
        QJsonObject body = list == "plans"      ? oncePlan(name, QTime(6, 0), "/x.mp3")
                           : list == "holidays" ? holiday(name, "2030-04-01", "2030-04-01")
                                                : makeUpRule(name, "2030-04-02", 4);
        QCOMPARE(c.post("/api/" + list, body).status, 200);
        const QByteArray listPath = list == "plans" ? "/api/plans?kind=once" : "/api/" + list;
        body["id"] = idOf(c, listPath, name);
        QCOMPARE(c.post("/api/" + list + "/delete", body).status, 200);
        const QStringList before = everything(c);
        const qsizetype audited = audit().size();
        const WebReply r = c.post("/api/" + list + "/modify", body);
        QCOMPARE(r.status, 409);
        QCOMPARE(r.json()["message"].toString(), QStringLiteral("修改失败！此记录已被删除。"));
        QCOMPARE(everything(c), before);
        QCOMPARE(audit().size(), audited);
        if (list == "plans")
            QCOMPARE(c.get("/api/plan?kind=once&id=" + body["id"].toString().toLatin1()).status,
                     404);
    }

    // The holiday and rule editors' checks, in their words; nothing stored.
    void holidayAndRuleChecks_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        QTest::newRow("holiday ends before it begins")
            << QByteArray("/api/holidays")
            << holiday(QStringLiteral("倒"), "2030-05-02", "2030-05-01")
            << QStringLiteral("提示: 【结束日期】不能小于【开始日期】！") << "dates";
        QTest::newRow("holiday name taken")
            << QByteArray("/api/holidays")
            << holiday(QStringLiteral("种子假期"), "2030-05-01", "2030-05-01")
            << QStringLiteral("此节假日名称已存在: 种子假期") << "name";
        QTest::newRow("special schedule without one")
            << QByteArray("/api/rules")
            << QJsonObject{{"name", QStringLiteral("考试周")},
                           {"kind", "special"},
                           {"begin", "2030-05-01"},
                           {"end", "2030-05-03"},
                           {"schedule", "常规"}}
            << QStringLiteral("提示: 请选择常规以外的作息方案！") << "rule";
        QTest::newRow("rule modify without a name")
            << QByteArray("/api/rules/modify")
            << QJsonObject{{"id", m_seedRule},      {"name", " "},         {"kind", "makeUp"},
                           {"begin", "2030-05-01"}, {"end", "2030-05-01"}, {"weekday", 1}}
            << QStringLiteral("提示: 请填写规则名称！") << "name";
    }
    void holidayAndRuleChecks() {
        QFETCH(QByteArray, path);
        QFETCH(QJsonObject, body);
        QFETCH(QString, message);
        QFETCH(QString, field);
        WebClient c = loggedIn(QStringLiteral("张老师"), "admin-pw");
        const QStringList before = everything(c);
        const WebReply r = c.post(path, body);
        QCOMPARE(r.status, 422);
        QCOMPARE(r.json()["message"].toString(), message);
        QCOMPARE(r.json()["field"].toString(), field);
        QCOMPARE(everything(c), before);
    }

    // The editor is filled from the plan's typed values, not from the list's cells.
    void planValuesForTheEditor() {
        WebClient c = loggedIn(QStringLiteral("小李"), "viewer-pw");
        WebClient admin = loggedIn(QStringLiteral("张老师"), "admin-pw");
        const QJsonObject week{{"kind", "week"},
                               {"name", QStringLiteral("周一三升旗")},
                               {"weekdays", QJsonArray{3, 1}},
                               {"begin", "07:30"},
                               {"end", "07:40:00"},
                               {"music", "/m/flag.mp3"},
                               {"unlimited", false},
                               {"limitBegin", "2030-09-01"},
                               {"limitEnd", "2031-01-20"},
                               {"schedule", QStringLiteral("考试")}};
        QCOMPARE(admin.post("/api/plans", week).status, 200);
        const QString id = idOf(c, "/api/plans?kind=week", QStringLiteral("周一三升旗"));
        const WebReply r = c.get("/api/plan?kind=week&id=" + id.toLatin1());
        QCOMPARE(r.status, 200);
        const QJsonObject plan = r.json()["plan"].toObject();
        QCOMPARE(plan["id"].toString(), id);
        QCOMPARE(plan["weekdays"].toArray(), (QJsonArray{1, 3}));
        QCOMPARE(plan["begin"].toString(), QStringLiteral("07:30:00"));
        QCOMPARE(plan["unlimited"].toBool(), false);
        QCOMPARE(plan["limitEnd"].toString(), QStringLiteral("2031-01-20"));
        QCOMPARE(plan["schedule"].toString(), QStringLiteral("考试"));
        QCOMPARE(plan["status"].toString(), QStringLiteral("已启用"));
        QCOMPARE(c.get("/api/plan?kind=day&id=" + id.toLatin1()).status, 404);
    }

    // A holiday holds the daily plans in 计划预览 (with its name as the reason), colours 校历,
    // and a rule on its dates is listed with the window's overlap note.
    void holidayShownInPreviewCalendarAndRules() {
        WebClient admin = loggedIn(QStringLiteral("张老师"), "admin-pw");
        const QJsonObject daily{{"kind", "day"},
                                {"name", QStringLiteral("晨读")},
                                {"begin", "07:00:00"},
                                {"end", "07:05:00"},
                                {"music", "/m/read.mp3"},
                                {"unlimited", false},
                                {"limitBegin", "2031-10-01"},
                                {"limitEnd", "2031-10-31"}};
        QCOMPARE(admin.post("/api/plans", daily).status, 200);
        QCOMPARE(
            admin.post("/api/holidays", holiday(QStringLiteral("国庆"), "2031-10-01", "2031-10-07"))
                .status,
            200);
        QCOMPARE(admin.post("/api/rules", makeUpRule(QStringLiteral("国庆调休"), "2031-10-04", 5))
                     .status,
                 200);
        WebClient c = loggedIn(QStringLiteral("小李"), "viewer-pw");

        const QJsonObject held = c.get("/api/preview?date=2031-10-02").json();
        QCOMPARE(held["dayKind"].toString(), QStringLiteral("节假日：国庆"));
        QCOMPARE(held["holidayNote"].toString(),
                 QStringLiteral("节假日“国庆”: 每天/每周/每月计划当天不播放"));
        const QJsonArray heldRows = held["rows"].toArray();
        QCOMPARE(heldRows.size(), 1);
        const QJsonArray cells = heldRows[0]["cells"].toArray();
        QCOMPARE(cells[5].toString(), QStringLiteral("晨读"));
        QCOMPARE(cells[0].toString(), QStringLiteral("--:--:--"));
        QCOMPARE(cells[7].toString(), QStringLiteral("节假日停播(国庆)"));
        QCOMPARE(heldRows[0]["tone"].toString(), QStringLiteral("held"));
        // The day after: it rings (its file is missing, so the preview says so).
        const QJsonObject free = c.get("/api/preview?date=2031-10-08").json();
        QCOMPARE(free["dayKind"].toString(), QStringLiteral("常规"));
        QCOMPARE(free["rows"].toArray().size(), 1);
        const QJsonArray freeCells = free["rows"].toArray()[0].toObject()["cells"].toArray();
        QCOMPARE(freeCells[0].toString(), QStringLiteral("07:00:00"));
        QCOMPARE(freeCells[7].toString(), QStringLiteral("文件缺失"));
        QCOMPARE(c.get("/api/preview?date=2031-13-01").status, 400);

        const QJsonObject month = c.get("/api/calendar?month=2031-10").json();
        QCOMPARE(month["title"].toString(), QStringLiteral("2031年10月"));
        QCOMPARE(month["previous"].toString(), QStringLiteral("2031-09"));
        QCOMPARE(c.get("/api/calendar?month=2031-13").status, 400);
        const QJsonArray days = month["days"].toArray();
        QCOMPARE(days.size(), 42);
        // 2031-10-01 is a Wednesday: the grid starts on Monday 2031-09-29.
        QCOMPARE(days[0]["date"].toString(), QStringLiteral("2031-09-29"));
        QCOMPARE(days[0]["inMonth"].toBool(), false);
        const QJsonObject national = days[5].toObject(); // 2031-10-04, under the holiday
        QCOMPARE(national["kind"].toString(), QStringLiteral("holiday"));
        QCOMPARE(national["lines"].toArray(),
                 (QJsonArray{QStringLiteral("节假日"), QStringLiteral("国庆"),
                             QStringLiteral("节假日优先")}));
        QCOMPARE(days[9]["kind"].toString(), QStringLiteral("regular")); // 2031-10-08
        QCOMPARE(days[9]["lines"].toArray(), (QJsonArray{QStringLiteral("常规")}));

        QVERIFY2(listRows(c, "/api/rules")
                     .filter(QStringLiteral("国庆调休"))
                     .value(0)
                     .endsWith(QStringLiteral("（与节假日“国庆”重叠，节假日优先）")),
                 qPrintable(listRows(c, "/api/rules").join('\n')));
        QVERIFY(listRows(c, "/api/holidays")
                    .filter(QStringLiteral("国庆"))
                    .value(0)
                    .contains(QStringLiteral("2031-10-07")));

        // Each row carries its own typed values, which the editors are filled from.
        const auto valuesOf = [&c](const QByteArray& path, const QString& name) {
            QJsonObject found;
            for (const QJsonValue row : c.get(path).json()["rows"].toArray()) {
                const QJsonObject values = row["values"].toObject();
                if (values["id"] != row["id"])
                    return QJsonObject{{"misplaced", row["id"]}};
                if (values["name"].toString() == name)
                    found = values;
            }
            return found;
        };
        const QJsonObject rule = valuesOf("/api/rules", QStringLiteral("国庆调休"));
        QCOMPARE(rule["kind"].toString(), QStringLiteral("makeUp"));
        QCOMPARE(rule["weekday"].toInt(), 5);
        QCOMPARE(rule["begin"].toString(), QStringLiteral("2031-10-04"));
        QCOMPARE(valuesOf("/api/holidays", QStringLiteral("国庆"))["end"].toString(),
                 QStringLiteral("2031-10-07"));
    }

    // Stored text comes back as data: the JSON holds the name as typed (quotes and backslash
    // too), the answer is JSON that no browser takes for a page.
    void htmlInANameIsData() {
        WebClient c = loggedIn(QStringLiteral("张老师"), "admin-pw");
        const QString name = QStringLiteral("<img src=x onerror=alert(1)><b>\"铃\"\\</b>");
        QCOMPARE(c.post("/api/plans", oncePlan(name, QTime(23, 59, 0), "/x.mp3")).status, 200);
        const WebReply list = c.get("/api/plans?kind=once");
        QVERIFY(list.header("content-type").startsWith("application/json"));
        QCOMPARE(list.header("x-content-type-options"), QByteArray("nosniff"));
        QVERIFY(planRows(c, "once").join('\n').contains(name));
    }

    void pathsOutsideThePageRefused_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("parent") << QByteArray("/../../etc/passwd");
        QTest::newRow("encoded parent") << QByteArray("/%2e%2e/%2e%2e/etc/passwd");
        QTest::newRow("encoded slashes") << QByteArray("/..%2f..%2fetc%2fpasswd");
        QTest::newRow("parent after a page") << QByteArray("/index.html/../../etc/passwd");
        QTest::newRow("data file") << QByteArray("/Data.dll");
        QTest::newRow("other resource") << QByteArray("/../main/icons/play.svg");
        QTest::newRow("resource path") << QByteArray("/:/web/index.html");
        QTest::newRow("resource folder") << QByteArray("/web/app.js");
        QTest::newRow("absolute") << QByteArray("//etc/passwd");
        QTest::newRow("absolute address") << QByteArray("http://x/../etc/passwd");
    }
    void pathsOutsideThePageRefused() {
        QFETCH(QByteArray, path);
        WebClient c(m_web.port);
        const WebReply r =
            c.send("GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QCOMPARE(r.status, 404);
        QVERIFY(!r.body.contains("root:"));
        // The page itself is served, with its policy.
        const WebReply page = c.get("/");
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("今天"));
        QVERIFY(page.header("content-security-policy").contains("default-src 'self'"));
    }

    // Announced too large: refused at once, before the body is sent.
    void oversizedBodyRefused() {
        WebClient c(m_web.port);
        QElapsedTimer timer;
        timer.start();
        const WebReply r = c.send("POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                  "application/json\r\nContent-Length: 10000000\r\n\r\n{",
                                  true);
        QCOMPARE(r.status, 413);
        QVERIFY2(timer.elapsed() < 4000, QByteArray::number(timer.elapsed()).constData());
    }

    // An address that cannot be served, from --web or from [Web] in Config.ini, is refused with
    // the reason; the schedule runs on.
    void otherAddressesRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<QString>("said");
        const QString notHere = QStringLiteral("无法在 192.0.2.1 端口 8080 上监听");
        QTest::newRow("--web address not of this machine")
            << QStringList{"--web", "192.0.2.1:8080"} << QByteArray() << notHere;
        QTest::newRow("--web unreadable") << QStringList{"--web", "8080"} << QByteArray()
                                          << QStringLiteral("--web 需要“地址:端口”");
        QTest::newRow("--web not an IP address") << QStringList{"--web", "example.org:8080"}
                                                 << QByteArray() << QStringLiteral("不是 IP 地址");
        QTest::newRow("[Web] address not of this machine")
            << QStringList{} << QByteArray("[Web]\nEnabled=1\nAddress=192.0.2.1\nPort=8080\n")
            << notHere;
    }
    void otherAddressesRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, config);
        QFETCH(QString, said);
        QTemporaryDir home, data;
        QVERIFY(HeadlessProcess::makeRuntimeFolder(home.path()));
        if (!config.isEmpty()) {
            QFile file(QDir(data.path()).filePath("Config.ini"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(config);
        }
        QProcess engine;
        engine.setProcessEnvironment(HeadlessProcess::environment(home.path(), data.path()));
        engine.start(HeadlessProcess::programPath(), QStringList{"--headless"} + arguments);
        QVERIFY(engine.waitForStarted(5000));
        QString log;
        QTRY_VERIFY_WITH_TIMEOUT((log += QString::fromUtf8(engine.readAllStandardError()),
                                  log.contains(QStringLiteral("无窗口运行"))),
                                 10000);
        engine.terminate();
        QVERIFY(engine.waitForFinished(10000));
        QVERIFY2(log.contains(QStringLiteral("网页未启动: ")) && log.contains(said),
                 qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("网页: http")), qPrintable(log));
    }

    // The operator's controls and the admin pages refused to whoever may not, and to a change
    // without the CSRF token: 403, and nothing changed.
    void adminRefusals_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("withCsrf");
        QTest::addColumn<QJsonObject>("body");
        const QString viewer = QStringLiteral("小李"), op = QStringLiteral("王师傅"),
                      admin = QStringLiteral("张老师");
        const QByteArray vp("viewer-pw"), opp("operator-pw"), ap("admin-pw");
        const QJsonObject settings = settingsBody(false, "21:00:00");
        const QJsonObject newUser{
            {"name", "闯入者"}, {"role", "管理"}, {"password", "x"}, {"confirm", "x"}};
        QTest::newRow("查看 reads the settings")
            << viewer << vp << QByteArray("GET") << QByteArray("/api/settings") << true
            << QJsonObject();
        QTest::newRow("操作 reads the settings")
            << op << opp << QByteArray("GET") << QByteArray("/api/settings") << true
            << QJsonObject();
        QTest::newRow("操作 reads the users")
            << op << opp << QByteArray("GET") << QByteArray("/api/users") << true << QJsonObject();
        QTest::newRow("操作 saves the settings")
            << op << opp << QByteArray("POST") << QByteArray("/api/settings") << true << settings;
        QTest::newRow("操作 adds a user")
            << op << opp << QByteArray("POST") << QByteArray("/api/users") << true << newUser;
        QTest::newRow("操作 deletes a user")
            << op << opp << QByteArray("POST") << QByteArray("/api/users/delete") << true
            << QJsonObject{{"id", "1"}};
        QTest::newRow("查看 sets the volume")
            << viewer << vp << QByteArray("POST") << QByteArray("/api/volume") << true
            << QJsonObject{{"left", 7}, {"right", 7}};
        QTest::newRow("查看 auditions")
            << viewer << vp << QByteArray("POST") << QByteArray("/api/audition") << true
            << QJsonObject{{"kind", "once"}, {"id", "1"}};
        QTest::newRow("查看 dismisses a message")
            << viewer << vp << QByteArray("POST") << QByteArray("/api/messages/dismiss") << true
            << QJsonObject{{"id", "1"}};
        QTest::newRow("管理 saves settings without CSRF token")
            << admin << ap << QByteArray("POST") << QByteArray("/api/settings") << false
            << settings;
        QTest::newRow("管理 adds a user without CSRF token")
            << admin << ap << QByteArray("POST") << QByteArray("/api/users") << false << newUser;
        QTest::newRow("管理 changes own password without CSRF token")
            << admin << ap << QByteArray("POST") << QByteArray("/api/password") << false
            << QJsonObject{{"old", "admin-pw"}, {"password", "y"}, {"confirm", "y"}};
    }
    void adminRefusals() {
        QFETCH(QString, user);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(bool, withCsrf);
        QFETCH(QJsonObject, body);
        WebClient c = loggedIn(user, QString::fromUtf8(password));
        const QString before = adminState();
        const WebReply r = method == "GET" ? c.get(path) : c.post(path, body, withCsrf);
        QCOMPARE(r.status, 403);
        QVERIFY(r.json().keys() == QStringList{"error"});
        QCOMPARE(adminState(), before);
    }

    // Requests that do not read, or name what is no longer there: refused, nothing changed.
    void adminBadRequests_data() {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QJsonObject fiveSlots = settingsBody(true, "21:00:00");
        QJsonArray slotList = fiveSlots["powerSlots"].toArray();
        slotList.removeLast();
        fiveSlots["powerSlots"] = slotList;
        QJsonObject badTime = settingsBody(true, "25:00:00");
        QTest::newRow("settings with five slots")
            << QByteArray("/api/settings") << fiveSlots << 400;
        QTest::newRow("settings with a bad time") << QByteArray("/api/settings") << badTime << 400;
        QTest::newRow("volume past the bar")
            << QByteArray("/api/volume") << QJsonObject{{"left", 256}, {"right", 0}} << 400;
        QTest::newRow("volume not a number")
            << QByteArray("/api/volume") << QJsonObject{{"left", "9"}, {"right", 0}} << 400;
        QTest::newRow("audition of no plan")
            << QByteArray("/api/audition") << QJsonObject{{"kind", "week"}, {"id", "999999"}}
            << 409;
        QTest::newRow("dismiss of no message")
            << QByteArray("/api/messages/dismiss") << QJsonObject{{"id", "999999"}} << 409;
        QTest::newRow("user with passwords that differ")
            << QByteArray("/api/users")
            << QJsonObject{{"name", "新人"}, {"role", "查看"}, {"password", "a"}, {"confirm", "b"}}
            << 422;
        QTest::newRow("user with a name taken")
            << QByteArray("/api/users")
            << QJsonObject{{"name", "小李"}, {"role", "查看"}, {"password", "a"}, {"confirm", "a"}}
            << 422;
        QTest::newRow("user with an unknown role")
            << QByteArray("/api/users")
            << QJsonObject{{"name", "新人"}, {"role", "老板"}, {"password", "a"}, {"confirm", "a"}}
            << 400;
        QTest::newRow("role of no user") << QByteArray("/api/users/role")
                                         << QJsonObject{{"id", "999999"}, {"role", "查看"}} << 422;
    }
    void adminBadRequests() {
        QFETCH(QByteArray, path);
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        WebClient c = loggedIn(QStringLiteral("张老师"), "admin-pw");
        const QString before = adminState();
        const WebReply r = c.post(path, body);
        QCOMPARE(r.status, status);
        QVERIFY(!r.json()["error"].toString().isEmpty() ||
                !r.json()["message"].toString().isEmpty());
        QCOMPARE(adminState(), before);
    }

    // Saved as the window saves (the settings file and the autostart entry), re-read, and one
    // audit row with the settings before and after; no secret of the file in the answers or
    // the row.
    void settingsSavedAndAudited() {
        const QString configPath = QDir(m_web.data.path()).filePath("Config.ini");
        QFile config(configPath);
        QVERIFY(config.open(QIODevice::Append));
        config.write("\n[Central]\nConnInfo=host=db.example password=central-secret\n"
                     "[Web]\nKeyFile=/etc/key-secret.pem\n");
        config.close();
        WebClient c = loggedIn(QStringLiteral("张老师"), "admin-pw");
        const WebReply read = c.get("/api/settings");
        QCOMPARE(read.status, 200);
        QCOMPARE(read.json()["powerSlots"].toArray().size(), 6);

        const qsizetype audited = audit().size();
        const WebReply saved = c.post("/api/settings", settingsBody(true, "21:30:15"));
        QCOMPARE(saved.status, 200);
        QVERIFY(saved.json()["message"].toString().endsWith(QStringLiteral(" 设置保存成功！")));
        const QString entry =
            QDir(m_web.home.path()).filePath("config/autostart/veltoTimingPlayMusic.desktop");
        QVERIFY(QFile::exists(entry));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray file = config.readAll();
        config.close();
        QVERIFY2(file.contains("Autorun=-1") && file.contains("ShutTime1=21:30:15") &&
                     file.contains("central-secret"),
                 file.constData());
        QCOMPARE(c.get("/api/settings").json()["powerSlots"].toArray().at(0)["time"].toString(),
                 QStringLiteral("21:30:15"));

        const QList<AuditEntry> entries = audit();
        QCOMPARE(entries.size(), audited + 1);
        QCOMPARE(entries.first().action, QStringLiteral("修改系统设置"));
        QCOMPARE(entries.first().user, QStringLiteral("张老师"));
        QVERIFY(entries.first().after.contains("21:30:15"));
        QVERIFY(!entries.first().before.contains("21:30:15"));
        for (const QByteArray& seen : {read.body, saved.body, entries.first().before.toUtf8(),
                                       entries.first().after.toUtf8(), c.get("/api/audit").body})
            QVERIFY2(!seen.contains("secret") && !seen.contains("ConnInfo"), seen.constData());

        // Off again: the entry goes, as from the window.
        QCOMPARE(c.post("/api/settings", settingsBody(false, "00:00:00")).status, 200);
        QVERIFY(!QFile::exists(entry));
    }

    // A password changed ends the user's other sessions, not the one that changed it; the old
    // password is asked for; the audit rows never hold a hash.
    void passwordChangeEndsOtherSessions() {
        WebClient admin = loggedIn(QStringLiteral("张老师"), "admin-pw");
        QCOMPARE(admin
                     .post("/api/users", {{"name", "小赵"},
                                          {"role", "操作"},
                                          {"password", "zhao-1"},
                                          {"confirm", "zhao-1"}})
                     .status,
                 200);
        WebClient phone = loggedIn(QStringLiteral("小赵"), "zhao-1");
        WebClient desk = loggedIn(QStringLiteral("小赵"), "zhao-1");
        const WebReply wrongOld = phone.post(
            "/api/password", {{"old", "nope"}, {"password", "zhao-2"}, {"confirm", "zhao-2"}});
        QCOMPARE(wrongOld.status, 422);
        QCOMPARE(desk.get("/api/today").status, 200);
        QCOMPARE(phone
                     .post("/api/password",
                           {{"old", "zhao-1"}, {"password", "zhao-2"}, {"confirm", "zhao-2"}})
                     .status,
                 200);
        QCOMPARE(phone.get("/api/today").status, 200);
        QCOMPARE(desk.get("/api/today").status, 401);
        QCOMPARE(WebClient(m_web.port).login(QStringLiteral("小赵"), "zhao-1").status, 401);
        QCOMPARE(WebClient(m_web.port).login(QStringLiteral("小赵"), "zhao-2").status, 200);

        // Set by an administrator: every session of the user ends, the administrator's lives.
        const QString id = userId(admin, QStringLiteral("小赵"));
        QVERIFY(!id.isEmpty());
        QCOMPARE(admin
                     .post("/api/users/password",
                           {{"id", id}, {"password", "zhao-3"}, {"confirm", "zhao-3"}})
                     .status,
                 200);
        QCOMPARE(phone.get("/api/today").status, 401);
        QCOMPARE(admin.get("/api/today").status, 200);
        QCOMPARE(WebClient(m_web.port).login(QStringLiteral("小赵"), "zhao-3").status, 200);

        const QList<AuditEntry> entries = audit();
        QCOMPARE(entries.at(0).action, QStringLiteral("修改用户密码"));
        QCOMPARE(entries.at(0).user, QStringLiteral("张老师"));
        QCOMPARE(entries.at(1).user, QStringLiteral("小赵"));
        for (const AuditEntry& e : entries)
            QVERIFY2(!(e.before + e.after).contains("argon2") &&
                         !(e.before + e.after).contains("PasswordHash"),
                     qPrintable(e.before + e.after));
    }

    // The last 管理 can be neither demoted nor deleted; with another one, either can go. A role
    // changed holds for the user's open sessions at once.
    void lastAdminKept() {
        WebClient admin = loggedIn(QStringLiteral("张老师"), "admin-pw");
        const QString self = userId(admin, QStringLiteral("张老师"));
        for (const auto& [path, body] :
             {std::pair{QByteArray("/api/users/role"), QJsonObject{{"id", self}, {"role", "操作"}}},
              std::pair{QByteArray("/api/users/delete"), QJsonObject{{"id", self}}}}) {
            const qsizetype audited = audit().size();
            const WebReply r = admin.post(path, body);
            QCOMPARE(r.status, 422);
            QCOMPARE(r.json()["message"].toString(),
                     QStringLiteral("至少要保留一个角色为“管理”的用户。"));
            QCOMPARE(audit().size(), audited);
        }
        QCOMPARE(admin.get("/api/settings").status, 200);

        QCOMPARE(admin
                     .post("/api/users", {{"name", "备用管理"},
                                          {"role", "管理"},
                                          {"password", "b-pw"},
                                          {"confirm", "b-pw"}})
                     .status,
                 200);
        const QString spare = userId(admin, QStringLiteral("备用管理"));
        WebClient other = loggedIn(QStringLiteral("备用管理"), "b-pw");
        QCOMPARE(other.get("/api/users").status, 200);
        QCOMPARE(admin.post("/api/users/role", {{"id", spare}, {"role", "查看"}}).status, 200);
        QCOMPARE(other.get("/api/users").status, 403);
        QCOMPARE(other.get("/api/session").json()["role"].toString(), QStringLiteral("查看"));
        QCOMPARE(audit().first().action, QStringLiteral("修改用户角色"));
        QVERIFY(audit().first().before.contains(QStringLiteral("管理")));
        QVERIFY(audit().first().after.contains(QStringLiteral("查看")));
        QCOMPARE(admin.post("/api/users/delete", {{"id", spare}}).status, 200);
        QVERIFY(userId(admin, QStringLiteral("备用管理")).isEmpty());
        QCOMPARE(other.get("/api/today").status, 401);
        QCOMPARE(audit().first().action, QStringLiteral("删除用户"));
    }

    // A user changed by another program (here this test's process, through the editing service
    // the window and the command line use): after the re-check interval a deleted user or one
    // with a new password is logged out, its live updates end too, and a new role holds for the
    // next request. A user left alone, or who changed the password on the page, goes on.
    void userChangedElsewhereFollowed_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("usersStatus");
        QTest::addColumn<QString>("role"); // the session's role after; empty when it ended
        QTest::newRow("demoted") << "demote" << 403 << QStringLiteral("查看");
        QTest::newRow("deleted") << "delete" << 401 << QString();
        QTest::newRow("new password") << "password" << 401 << QString();
        QTest::newRow("unchanged") << "none" << 200 << QStringLiteral("管理");
        QTest::newRow("own password on the page") << "own" << 200 << QStringLiteral("管理");
    }
    void userChangedElsewhereFollowed() {
        QFETCH(QString, change);
        QFETCH(int, usersStatus);
        QFETCH(QString, role);
        const QString name = QStringLiteral("外改") + QTest::currentDataTag();
        WebClient admin = loggedIn(QStringLiteral("张老师"), "admin-pw");
        QCOMPARE(
            admin
                .post(
                    "/api/users",
                    {{"name", name}, {"role", "管理"}, {"password", "ext-1"}, {"confirm", "ext-1"}})
                .status,
            200);
        const qint64 id = userId(admin, name).toLongLong();
        WebClient user = loggedIn(name, "ext-1");
        QCOMPARE(user.get("/api/users").status, 200);
        QTcpSocket stream;
        stream.connectToHost(QStringLiteral("127.0.0.1"), m_web.port);
        QVERIFY(stream.waitForConnected(5000));
        stream.write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + user.cookie +
                     "\r\n\r\n");
        QVERIFY(updateArrives(stream));

        const Actor elsewhere{QStringLiteral("张老师"), {}};
        const DbResult done = readDatabase([&] {
            if (change == "demote")
                return UserEditing(TestDb(), elsewhere).SetRole(id, Role::Viewer);
            if (change == "delete")
                return UserEditing(TestDb(), elsewhere).DeleteUser(id);
            if (change == "password")
                return UserEditing(TestDb(), elsewhere).SetPassword(id, "ext-2");
            return DbResult();
        });
        QVERIFY2(done, qPrintable(done.error()));
        if (change == "own")
            QCOMPARE(user.post("/api/password",
                               {{"old", "ext-1"}, {"password", "ext-2"}, {"confirm", "ext-2"}})
                         .status,
                     200);

        QTest::qWait(int(WebSessions::kFollowSeconds) * 1000 + 500);
        // The stream first: it follows the user by itself, without a request of the session.
        stream.readAll();
        QCOMPARE(updateArrives(stream), !role.isEmpty());
        if (role.isEmpty())
            QCOMPARE(stream.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(user.get("/api/users").status, usersStatus);
        const WebReply session = user.get("/api/session");
        QCOMPARE(session.json()["role"].toString(), role);
        QCOMPARE(session.status, role.isEmpty() ? 401 : 200);
    }

    // The run log as the window filters it (today or all), newest first, a page at a time; the
    // audit trail a page at a time too, for every role.
    void logFilteredAndPaged() {
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        QVERIFY(readDatabase([&] {
            DbResult r = ExecuteSQL("BEGIN;");
            for (int i = 0; i < 60 && r; ++i)
                r = InsertSQL(
                    "insert into tb_Log (CreateTime, PlanType, Status, PlanName, BeginTime)"
                    " values (?, '每天定时播放', '成功完成', ?, '08:00:00')",
                    {QStringLiteral("2020-01-01 08:%1:00").arg(i, 2, 10, QChar('0')),
                     QStringLiteral("旧铃%1").arg(i)});
            if (r)
                r = InsertSQL(
                    "insert into tb_Log (CreateTime, PlanType, Status, PlanName, BeginTime)"
                    " values (?, '每天定时播放', '成功完成', '今天的铃', '00:00:01')",
                    {today + " 00:00:01"});
            return r && ExecuteSQL("COMMIT;");
        }));
        WebClient c = loggedIn(QStringLiteral("小李"), "viewer-pw");
        const auto names = [](const QJsonObject& page) {
            const int name = page["columns"].toArray().toVariantList().indexOf("计划名称");
            QStringList out;
            for (const QJsonValue row : page["rows"].toArray())
                out << row["cells"][name].toString();
            return out;
        };
        const QJsonObject todays = c.get("/api/log?view=today").json();
        QVERIFY(names(todays).contains(QStringLiteral("今天的铃")));
        QVERIFY(!names(todays).join(',').contains(QStringLiteral("旧铃")));
        QCOMPARE(todays["more"].toBool(), false);

        const QJsonObject first = c.get("/api/log?view=all&page=0").json();
        QCOMPARE(first["rows"].toArray().size(), 50);
        QVERIFY(first["more"].toBool());
        QCOMPARE(names(first).indexOf(QStringLiteral("今天的铃")) >= 0, true);
        QVERIFY(names(first).indexOf(QStringLiteral("旧铃59")) <
                names(first).indexOf(QStringLiteral("旧铃58")));
        const QJsonObject second = c.get("/api/log?view=all&page=1").json();
        QCOMPARE(second["more"].toBool(), false);
        QVERIFY(names(second).contains(QStringLiteral("旧铃0")));
        QCOMPARE(second.value("rows")[0]["cells"][0].toString(), QStringLiteral("51"));
        QCOMPARE(c.get("/api/log?view=week").status, 400);

        const QJsonObject trail = c.get("/api/audit?page=0").json();
        QVERIFY(!trail["rows"].toArray().isEmpty());
        QCOMPARE(trail.value("rows")[0]["id"].toString(), QString::number(audit().first().id));
        QVERIFY(!c.get("/api/audit?page=1000").json()["more"].toBool());
    }

    // 操作 on 今天: the volume as the bars show it, 试听 of a listed plan, and the message of a
    // music that would not play (kept, not shown in a box) dismissed by its id.
    void operatorControls() {
        WebClient op = loggedIn(QStringLiteral("王师傅"), "operator-pw");
        QCOMPARE(op.post("/api/volume", {{"left", 100}, {"right", 120}}).status, 200);
        const QJsonObject volume = op.get("/api/today").json()["volume"].toObject();
        QCOMPARE(volume["left"].toInt(), 100);
        QCOMPARE(volume["right"].toInt(), 120);

        // A plan added earlier, whose music is not there.
        QString planId;
        for (const QJsonValue row : op.get("/api/plans?kind=once").json()["rows"].toArray())
            if (row["cells"].toArray().contains(QStringLiteral("/x.mp3")))
                planId = row["id"].toString();
        QVERIFY(!planId.isEmpty());
        QCOMPARE(op.post("/api/audition", {{"kind", "once"}, {"id", planId}}).status, 200);
        QString messageId;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonValue m : op.get("/api/today").json()["messages"].toArray())
                    if (m["text"].toString().startsWith(QStringLiteral("无法播放: ")))
                        messageId = m["id"].toString();
                return !messageId.isEmpty();
            }(),
            5000);
        QCOMPARE(op.post("/api/messages/dismiss", {{"id", messageId}}).status, 200);
        const QJsonArray left = op.get("/api/today").json()["messages"].toArray();
        for (const QJsonValue m : left)
            QVERIFY(m["id"].toString() != messageId);
        QCOMPARE(op.post("/api/messages/dismiss", {{"id", messageId}}).status, 409);
    }

    // Last: it slows down every login from this address for a while.
    void wrongPasswordSlowedDown() {
        WebClient c(m_web.port);
        int refusedAt = 0;
        WebReply r;
        for (int attempt = 1; attempt <= 6 && refusedAt == 0; ++attempt) {
            r = c.login(QStringLiteral("王师傅"), "not-the-password");
            if (r.status == 429)
                refusedAt = attempt;
            else
                QCOMPARE(r.status, 401);
        }
        QVERIFY2(refusedAt > 1, "never slowed down");
        QVERIFY(r.header("retry-after").toInt() >= 1);
        QVERIFY(r.json()["retryAfter"].toInt() >= 1);
        // While slowed down, the right password is refused too, without a session.
        const WebReply right = c.login(QStringLiteral("王师傅"), "operator-pw");
        QCOMPARE(right.status, 429);
        QVERIFY(right.header("set-cookie").isEmpty());
    }
};

QTEST_MAIN(TestWebApi)
#include "tst_WebApi.moc"
