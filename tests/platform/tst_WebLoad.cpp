// The web page's server under hostile load, against a real engine process (--headless --web):
// password guessing slowed down per account and per address, bodies too large refused however
// they are sent, slow clients dropped while others are served and plans still start, and a
// thousand requests in a row answered without the process growing.

#include "Mp3Fixture.h"
#include "SlowClient.h"
#include "TestDatabase.h"
#include "WebClient.h"
#include "WebEngineProcess.h"
#include "core/PlaybackFixture.h"
#include "core/storage/SqliteHelper.h"

#include <QRegularExpression>
#include <QTest>

#include <memory>
#include <vector>

namespace {

qint64 residentKiB(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression rss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    return rss.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong();
}

} // namespace

class TestWebLoad : public QObject {
    Q_OBJECT
private:
    WebEngineProcess m_web;

    // A client connecting from 127.0.0.<last>: each is another address to the server.
    WebClient clientFrom(int last) const {
        WebClient c(m_web.port);
        c.from = QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
        return c;
    }

private slots:
    void initTestCase() {
        const QString error =
            m_web.start({{QStringLiteral("张老师"), QStringLiteral("管理"), "admin-pw"},
                         {QStringLiteral("小李"), QStringLiteral("查看"), "viewer-pw"},
                         {QStringLiteral("值班"), QStringLiteral("操作"), "duty-pw"}});
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void cleanupTestCase() { m_web.stop(); }

    // Wrong passwords in a loop, for one account from ever new addresses or for ever new names
    // from one address: after a few, 429 with the wait, even for the right password; the other
    // side (another address, another account) is not held up.
    void guessingSlowedDown_data() {
        QTest::addColumn<bool>("oneAccount");
        QTest::newRow("one account, many addresses") << true;
        QTest::newRow("one address, many accounts") << false;
    }
    void guessingSlowedDown() {
        QFETCH(bool, oneAccount);
        const int firstAddress = oneAccount ? 10 : 40;
        WebReply r;
        int attempt = 0;
        for (; attempt < 12 && r.status != 429; ++attempt) {
            WebClient c = clientFrom(oneAccount ? firstAddress + attempt : firstAddress);
            r = c.login(oneAccount ? QStringLiteral("值班")
                                   : QStringLiteral("无此人%1").arg(attempt),
                        "guess");
            QVERIFY2(r.status == 401 || r.status == 429, QByteArray::number(r.status));
        }
        QCOMPARE(r.status, 429);
        QVERIFY2(attempt > 1, "slowed down before any failure");
        QVERIFY(r.header("retry-after").toInt() >= 1);
        QCOMPARE(r.json()["retryAfter"].toInt(), r.header("retry-after").toInt());

        // The held-up side is refused with the right password too, and gets no session.
        WebClient held = oneAccount ? clientFrom(firstAddress + 20) : clientFrom(firstAddress);
        const WebReply right = oneAccount ? held.login(QStringLiteral("值班"), "duty-pw")
                                          : held.login(QStringLiteral("小李"), "viewer-pw");
        QCOMPARE(right.status, 429);
        QVERIFY(right.header("set-cookie").isEmpty());

        // The other side logs in.
        WebClient other = oneAccount ? clientFrom(firstAddress) : clientFrom(firstAddress + 1);
        QCOMPARE(other.login(QStringLiteral("小李"), "viewer-pw").status, 200);
        QCOMPARE(other.get("/api/today").status, 200);
    }

    // Too large however it comes: announced, in chunks or until the connection closes. The
    // answer is 413 before the client could send it all, so the server never took it whole.
    void oversizedBodyRefusedEarly_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("chunked");
        const QByteArray start =
            "POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
        QTest::newRow("announced") << start + "Content-Length: 67108864\r\n\r\n" << false;
        QTest::newRow("chunked") << start + "Transfer-Encoding: chunked\r\n\r\n" << true;
        QTest::newRow("unannounced") << start + "\r\n" << false;
    }
    void oversizedBodyRefusedEarly() {
        QFETCH(QByteArray, head);
        QFETCH(bool, chunked);
        constexpr qint64 kWhole = 64 * 1024 * 1024;
        const QByteArray piece(64 * 1024, 'a');
        RawSocket socket(m_web.port);
        QVERIFY(socket.connected());
        QVERIFY(socket.send(head));
        qint64 sent = 0;
        while (sent < kWhole && !socket.answeredOrClosed(0)) {
            if (!socket.send(chunked
                                 ? QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n"
                                 : piece))
                break;
            sent += piece.size();
        }
        const WebReply r = WebClient::parse(socket.readAll(5000));
        QVERIFY2(sent < kWhole, "the server took the whole body");
        QCOMPARE(r.status, 413);
        // The server is still there for others.
        QCOMPARE(WebClient(m_web.port).get("/").status, 200);
    }

    // A client sending one byte a second, in the request's head or in its body, is dropped
    // before it is done; meanwhile others log in and read 今天, and a plan due meanwhile plays
    // and is logged.
    void slowClientDropped_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("slow head") << QByteArray(
            "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: one byte a second\r\n\r\n");
        QTest::newRow("slow body") << QByteArray(
            "POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
            "Content-Length: 60\r\n\r\n{\"name\":\"nobody\",\"password\":\"one byte a "
            "second......\"}");
    }
    void slowClientDropped() {
        QFETCH(QByteArray, request);
        if (!Mp3Fixture::missingTools().isEmpty())
            QSKIP("sox and lame are needed for the music");
        if (QTime::currentTime() > QTime(23, 58, 0))
            QSKIP("too close to midnight for a plan due in a few seconds");
        QString error;
        QVERIFY2(Mp3Fixture::synth(m_web.data.path(), "slow.mp3", {"synth", "1", "sine", "440"},
                                   {"-b", "32"}, &error),
                 qPrintable(error));
        WebClient admin(m_web.port);
        QCOMPARE(admin.login(QStringLiteral("张老师"), "admin-pw").status, 200);

        SlowClient slow(m_web.port, request);
        QVERIFY(slow.connected());
        const QString name = QStringLiteral("慢客户端时的铃声 ") + QTest::currentDataTag();
        const QTime begin = QTime::currentTime().addSecs(5);
        const WebReply added =
            admin.post("/api/plans", {{"kind", "once"},
                                      {"name", name},
                                      {"playDate", QDate::currentDate().toString("yyyy-MM-dd")},
                                      {"begin", begin.toString("HH:mm:ss")},
                                      {"end", begin.addSecs(30).toString("HH:mm:ss")},
                                      {"music", QDir(m_web.data.path()).filePath("slow.mp3")}});
        QCOMPARE(added.status, 200);

        // Others are served while the slow one is still sending.
        for (int i = 0; i < 5; ++i) {
            WebClient c(m_web.port);
            QCOMPARE(c.login(QStringLiteral("小李"), "viewer-pw").status, 200);
            QCOMPARE(c.get("/api/today").status, 200);
            QCOMPARE(c.get("/app.js").status, 200);
        }
        QTRY_VERIFY_WITH_TIMEOUT(readDatabaseLog().contains(name + QStringLiteral("=成功完成")),
                                 20000);
        // Dropped before it got its request in, not when it was done.
        QTRY_VERIFY_WITH_TIMEOUT(slow.dropped(), request.size() * 1000);
        QVERIFY2(slow.sent() < request.size(), QByteArray::number(slow.sent()));
    }

    // As many open pages as the server keeps updated (64), each with its live updates; one
    // more is refused; while they are all open, requests are answered as ever.
    void openPagesLeaveRoomForRequests() {
        WebClient c(m_web.port);
        QCOMPARE(c.login(QStringLiteral("小李"), "viewer-pw").status, 200);
        const QByteArray events =
            "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + c.cookie + "\r\n\r\n";
        std::vector<std::unique_ptr<RawSocket>> pages;
        for (int i = 0; i < 64; ++i) {
            pages.push_back(std::make_unique<RawSocket>(m_web.port));
            QVERIFY(pages.back()->send(events));
            const QByteArray first = pages.back()->readAll(5000, "event: today");
            QVERIFY2(first.startsWith("HTTP/1.1 200") && first.contains("event: today"),
                     qPrintable(QStringLiteral("page %1: ").arg(i) + QString::fromUtf8(first)));
        }
        RawSocket oneMore(m_web.port);
        QVERIFY(oneMore.send(events));
        const WebReply refused = WebClient::parse(oneMore.readAll(5000, "}"));
        QCOMPARE(refused.status, 503);
        QCOMPARE(refused.json()["error"].toString(), QStringLiteral("打开的页面过多。"));
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(c.get("/api/today").status, 200);
            QCOMPARE(c.get("/app.js").status, 200);
        }
        // Each page still gets its updates.
        for (const auto& page : pages)
            QVERIFY(page->readAll(3000, "event: today").contains("event: today"));
    }

    // A thousand requests in a row, logins among them, each answered; the process's resident
    // memory after them stays within a small bound of before (a leak of a few hundred bytes a
    // request shows, as does a password hash's memory kept by each server thread that made one).
    void thousandRequestsAnsweredWithoutGrowing() {
        WebClient c(m_web.port);
        QCOMPARE(c.login(QStringLiteral("小李"), "viewer-pw").status, 200);
        const QList<QPair<QByteArray, int>> requests = {
            {"/", 200}, {"/api/today", 200}, {"/api/plans?kind=day", 200}, {"/nothing.txt", 404}};
        const auto run = [&](int count, bool logins) {
            for (int i = 0; i < count; ++i) {
                if (logins && i % 50 == 49) {
                    if (c.login(QStringLiteral("小李"), "viewer-pw").status != 200)
                        return false;
                    continue;
                }
                const auto& [path, status] = requests[i % requests.size()];
                const WebReply r = c.get(path);
                if (r.status != status) {
                    qWarning("request %d (%s): %d", i, path.constData(), r.status);
                    return false;
                }
            }
            return true;
        };
        QVERIFY(run(300, false)); // every server thread and the allocator's pools in use once
        const qint64 before = residentKiB(m_web.process.processId());
        QVERIFY(before > 0);
        QVERIFY(run(1000, true));
        const qint64 after = residentKiB(m_web.process.processId());
        qInfo("resident before %lld KiB, after 1000 requests %lld KiB", before, after);
        QVERIFY2(after - before < 2048, QByteArray::number(after - before) + " KiB more");
    }

private:
    QStringList readDatabaseLog() {
        SetDataFolderOverride(m_web.data.path());
        const QStringList entries = LogEntries();
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        return entries;
    }
};

QTEST_MAIN(TestWebLoad)
#include "tst_WebLoad.moc"
