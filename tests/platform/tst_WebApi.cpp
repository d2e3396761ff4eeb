// The web page's calls over real HTTP against a real engine process (--headless --web): login
// and logout, the slow-down after wrong passwords, role and CSRF refusals that change nothing,
// a plan added through the page that is previewed, plays, is logged and audited, stored text
// returned as data, and requests outside the page or too large refused.

#include "HeadlessProcess.h"
#include "Mp3Fixture.h"
#include "WebClient.h"
#include "core/PlaybackFixture.h"
#include "core/model/AuditTrail.h"
#include "core/storage/SqliteHelper.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestWebApi : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home, m_data;
    QProcessEnvironment m_env;
    QProcess m_engine;
    quint16 m_port = 0;
    QByteArray m_log;

    bool addUser(const QString& name, const QString& role, const QByteArray& password) {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.start(HeadlessProcess::programPath(), {"--add-user", name, role});
        p.write(password + '\n');
        p.closeWriteChannel();
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

    WebClient loggedIn(const QString& name, const QString& password) {
        WebClient c(m_port);
        const WebReply r = c.login(name, password);
        if (r.status != 200)
            qWarning("login of %s: %d %s", qPrintable(name), r.status, r.body.constData());
        return c;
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

    // Reads the engine's database through a connection of this process.
    template <class F> auto readDatabase(F f) {
        SetDataFolderOverride(m_data.path());
        auto result = f();
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        return result;
    }
    QList<AuditEntry> audit() {
        return readDatabase([] {
            QList<AuditEntry> entries;
            ListAudit(100, &entries);
            return entries;
        });
    }

    static QJsonObject oncePlan(const QString& name, const QTime& begin, const QString& music) {
        return {{"kind", "once"},
                {"name", name},
                {"playDate", QDate::currentDate().toString("yyyy-MM-dd")},
                {"begin", begin.toString("HH:mm:ss")},
                {"end", begin.addSecs(30).toString("HH:mm:ss")},
                {"music", music}};
    }

private slots:
    void initTestCase() {
        QVERIFY(HeadlessProcess::makeRuntimeFolder(m_home.path()));
        m_env = HeadlessProcess::environment(m_home.path(), m_data.path());
        QVERIFY(addUser(QStringLiteral("张老师"), QStringLiteral("管理"), "admin-pw"));
        QVERIFY(addUser(QStringLiteral("小李"), QStringLiteral("查看"), "viewer-pw"));
        QVERIFY(addUser(QStringLiteral("王师傅"), QStringLiteral("操作"), "operator-pw"));
        m_engine.setProcessEnvironment(m_env);
        m_engine.start(HeadlessProcess::programPath(), {"--headless", "--web", "127.0.0.1:0"});
        QVERIFY(m_engine.waitForStarted(5000));
        static const QRegularExpression served(QStringLiteral("网页: http://127.0.0.1:(\\d+)/"));
        QTRY_VERIFY_WITH_TIMEOUT(
            (m_log += m_engine.readAllStandardError(), served.match(m_log).hasMatch()), 10000);
        m_port = quint16(served.match(QString::fromUtf8(m_log)).captured(1).toUInt());
        QVERIFY(m_port > 0);
    }

    void cleanupTestCase() {
        m_engine.terminate();
        m_engine.waitForFinished(10000);
    }

    void loginAndLogout() {
        WebClient c(m_port);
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

    // A live page gets 今天 as a server-sent event at once and again within a second.
    void eventsStream() {
        WebClient c = loggedIn(QStringLiteral("小李"), "viewer-pw");
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), m_port);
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
    }
    void refusedChangesChangeNothing() {
        QFETCH(QString, user);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, path);
        QFETCH(bool, withCsrf);
        QFETCH(QJsonObject, body);
        WebClient c = loggedIn(user, QString::fromUtf8(password));
        QVERIFY(!c.csrf.isEmpty());
        const QStringList before = planRows(c, "once");
        const qsizetype audited = audit().size();
        const WebReply r = c.post(path, body, withCsrf);
        QCOMPARE(r.status, 403);
        QVERIFY(!r.json()["error"].toString().isEmpty());
        QCOMPARE(planRows(c, "once"), before);
        QCOMPARE(audit().size(), audited);
        // A wrong token is no token.
        c.csrf = "wrong";
        QCOMPARE(c.post(path, body).status, 403);
        QCOMPARE(planRows(c, "once"), before);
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
        QVERIFY2(Mp3Fixture::synth(m_data.path(), "web.mp3", {"synth", "2", "sine", "440"},
                                   {"-b", "128"}, &error),
                 qPrintable(error));
        const QString name = QStringLiteral("网页添加的铃声");
        const QTime begin = QTime::currentTime().addSecs(4);
        WebClient c = loggedIn(QStringLiteral("张老师"), "admin-pw");
        const WebReply r =
            c.post("/api/plans", oncePlan(name, begin, QDir(m_data.path()).filePath("web.mp3")));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.json()["message"].toString(), QStringLiteral("提示: 添加成功！"));
        QVERIFY(planRows(c, "once").join('\n').contains(name));

        QProcess preview;
        preview.setProcessEnvironment(m_env);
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
        WebClient c(m_port);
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
        WebClient c(m_port);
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

    // Last: it slows down every login from this address for a while.
    void wrongPasswordSlowedDown() {
        WebClient c(m_port);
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
