// The web page over HTTPS on an address other than loopback, against a real engine process
// (--headless --web 0.0.0.0:0): the certificate it makes (private files, reused on restart) or
// the one given in [Web], its fingerprint in the log and in --status, login over TLS with a
// Secure cookie, no page over plain HTTP on that port, and a slow handshake dropped.

#include "HeadlessProcess.h"
#include "SlowClient.h"
#include "WebClient.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// An engine process serving the web page; stopped when it goes.
struct Engine {
    QProcess process;
    QString log;
    quint16 port = 0;
    QByteArray fingerprint;

    ~Engine() { stop(); }
    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        process.waitForFinished(10000);
    }
    // Starts it and reads the log until it runs: true when it then serves HTTPS.
    bool start(const QProcessEnvironment& env, const QString& address) {
        process.setProcessEnvironment(env);
        process.start(HeadlessProcess::programPath(), {"--headless", "--web", address});
        if (!process.waitForStarted(5000))
            return false;
        QElapsedTimer timer;
        timer.start();
        while (!log.contains(QStringLiteral("无窗口运行")) && timer.elapsed() < 15000) {
            process.waitForReadyRead(200);
            log += QString::fromUtf8(process.readAllStandardError());
        }
        static const QRegularExpression served(QStringLiteral("网页: https://[^:]+:(\\d+)/"));
        static const QRegularExpression print(
            QStringLiteral("网页证书指纹 \\(SHA-256\\): ((?:[0-9A-F]{2}:){31}[0-9A-F]{2})\\n"));
        port = quint16(served.match(log).captured(1).toUInt());
        fingerprint = print.match(log).captured(1).toLatin1();
        return port > 0 && !fingerprint.isEmpty();
    }
};

bool isPrivateFile(const QString& path) {
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFileDevice::Permissions mode = QFile::permissions(path);
    return QFileInfo(path).isFile() && (mode & others) == 0 && (mode & QFile::ReadOwner) &&
           (mode & QFile::WriteOwner);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

class TestWebTls : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home, m_data;
    QProcessEnvironment m_env;

    static bool addUser(const QProcessEnvironment& env) {
        return HeadlessProcess::addUser(env, QStringLiteral("张老师"), QStringLiteral("管理"),
                                        "admin-pw");
    }
    QString dataFile(const QString& name) const { return QDir(m_data.path()).filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(HeadlessProcess::makeRuntimeFolder(m_home.path()));
        m_env = HeadlessProcess::environment(m_home.path(), m_data.path());
        QVERIFY(addUser(m_env));
    }

    // The certificate made on first use: private files; the page, login and --status over it.
    void servesHttpsWithMadeCertificate() {
        Engine engine;
        QVERIFY2(engine.start(m_env, "0.0.0.0:0"), qPrintable(engine.log));
        QVERIFY(isPrivateFile(dataFile("WebCert.pem")));
        QVERIFY(isPrivateFile(dataFile("WebKey.pem")));

        WebClient c(engine.port, true);
        c.pinned = engine.fingerprint;
        const WebReply page = c.get("/");
        QCOMPARE(c.seenFingerprint, engine.fingerprint);
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("<html"));
        const WebReply login = c.login(QStringLiteral("张老师"), "admin-pw");
        QCOMPARE(login.status, 200);
        const QByteArray cookie = login.header("set-cookie");
        QVERIFY2(cookie.contains("; Secure") && cookie.contains("HttpOnly"), cookie.constData());
        QCOMPARE(c.get("/api/today").status, 200);
        const WebReply logout = c.post("/api/logout", {});
        QCOMPARE(logout.status, 200);
        QVERIFY(logout.header("set-cookie").contains("; Secure"));

        // A client that expects another certificate sends nothing.
        WebClient other(engine.port, true);
        other.pinned = QByteArray(engine.fingerprint).replace(0, 2, "00");
        QCOMPARE(other.get("/").status, 0);
        QCOMPARE(other.seenFingerprint, engine.fingerprint);

        // Plain HTTP on the same port gets no page.
        const WebReply plain = WebClient(engine.port).get("/");
        QVERIFY2(plain.status != 200 && !plain.body.contains("<html"), plain.body.constData());

        const HeadlessProcess::StatusResult status = HeadlessProcess::status(m_env);
        QCOMPARE(status.code, 0);
        QVERIFY2(
            status.out.contains(QStringLiteral("网页:\thttps://0.0.0.0:%1/\n").arg(engine.port)),
            qPrintable(status.out));
        QVERIFY2(status.out.contains(QStringLiteral("网页证书指纹 (SHA-256):\t") +
                                     QString::fromLatin1(engine.fingerprint)),
                 qPrintable(status.out));
    }

    // A restart serves the same certificate; its files are not written again.
    void madeCertificateReusedOnRestart() {
        const QByteArray cert = readFile(dataFile("WebCert.pem"));
        const QByteArray key = readFile(dataFile("WebKey.pem"));
        QVERIFY(!cert.isEmpty() && !key.isEmpty());
        const QDateTime written = QFileInfo(dataFile("WebCert.pem")).lastModified();
        Engine engine;
        QVERIFY2(engine.start(m_env, "0.0.0.0:0"), qPrintable(engine.log));
        WebClient c(engine.port, true);
        c.pinned = engine.fingerprint;
        QCOMPARE(c.get("/").status, 200);
        QCOMPARE(readFile(dataFile("WebCert.pem")), cert);
        QCOMPARE(readFile(dataFile("WebKey.pem")), key);
        QCOMPARE(QFileInfo(dataFile("WebCert.pem")).lastModified(), written);
    }

    // [Web] CertFile and KeyFile: served with that certificate, nothing made; files that do
    // not make a pair are refused with the reason and the schedule runs on.
    void givenCertificate_data() {
        QTest::addColumn<QByteArray>("web");
        QTest::addColumn<QString>("refusal"); // empty: served
        QTest::newRow("given pair")
            << QByteArray("CertFile=given/cert.pem\nKeyFile=given/key.pem") << QString();
        QTest::newRow("key of another") << QByteArray("CertFile=given/cert.pem\nKeyFile=" +
                                                      QFile::encodeName(dataFile("WebKey.pem")))
                                        << QStringLiteral("私钥与证书不符");
        QTest::newRow("missing file")
            << QByteArray("CertFile=given/none.pem\nKeyFile=given/key.pem")
            << QStringLiteral("无法读取网页证书");
        QTest::newRow("certificate alone")
            << QByteArray("CertFile=given/cert.pem") << QStringLiteral("须一同给出");
    }
    void givenCertificate() {
        QFETCH(QByteArray, web);
        QFETCH(QString, refusal);
        // A certificate of its own, made by an engine on another folder.
        QTemporaryDir other, data;
        const QProcessEnvironment otherEnv =
            HeadlessProcess::environment(m_home.path(), other.path());
        {
            Engine maker;
            QVERIFY2(maker.start(otherEnv, "0.0.0.0:0"), qPrintable(maker.log));
        }
        const QString given = QDir(data.path()).filePath("given");
        QVERIFY(QDir().mkpath(given));
        QVERIFY(QFile::copy(QDir(other.path()).filePath("WebCert.pem"), given + "/cert.pem"));
        QVERIFY(QFile::copy(QDir(other.path()).filePath("WebKey.pem"), given + "/key.pem"));
        QVERIFY(writeFile(QDir(data.path()).filePath("Config.ini"), "[Web]\n" + web + "\n"));
        const QProcessEnvironment env = HeadlessProcess::environment(m_home.path(), data.path());
        QVERIFY(addUser(env));

        Engine engine;
        const bool served = engine.start(env, "0.0.0.0:0");
        if (!refusal.isEmpty()) {
            QVERIFY2(!served && engine.log.contains(QStringLiteral("网页未启动: ")) &&
                         engine.log.contains(refusal),
                     qPrintable(engine.log));
            QVERIFY(engine.log.contains(QStringLiteral("无窗口运行")));
            QVERIFY(!QFile::exists(QDir(data.path()).filePath("WebCert.pem")));
            return;
        }
        QVERIFY2(served, qPrintable(engine.log));
        const QSslCertificate cert(readFile(given + "/cert.pem"));
        QCOMPARE(engine.fingerprint, cert.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
        WebClient c(engine.port, true);
        c.pinned = engine.fingerprint;
        QCOMPARE(c.login(QStringLiteral("张老师"), "admin-pw").status, 200);
        QVERIFY(!QFile::exists(QDir(data.path()).filePath("WebCert.pem")));
    }

    // A client sending its handshake one byte a second is dropped before it is done; others
    // are served over TLS meanwhile.
    void slowHandshakeDropped() {
        Engine engine;
        QVERIFY2(engine.start(m_env, "0.0.0.0:0"), qPrintable(engine.log));
        // The start of a ClientHello record, announced 512 bytes long.
        const QByteArray hello =
            QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) + QByteArray(29, '\x07');
        SlowClient slow(engine.port, hello);
        QVERIFY(slow.connected());
        for (int i = 0; i < 3; ++i) {
            WebClient c(engine.port, true);
            c.pinned = engine.fingerprint;
            QCOMPARE(c.get("/").status, 200);
        }
        QTRY_VERIFY_WITH_TIMEOUT(slow.dropped(), hello.size() * 1000);
        QVERIFY2(slow.sent() < hello.size(), QByteArray::number(slow.sent()));
    }
};

QTEST_MAIN(TestWebTls)
#include "tst_WebTls.moc"
