// The web page's group of "系统设置": its values saved to [Web] and shown again; values the
// engine could not serve refused with nothing saved; and a running engine in this process that
// starts, moves and stops its page when they are saved, telling the dialog where it serves and,
// over HTTPS, the certificate's fingerprint, by which a client can pin it.

#include "FakeAudioOutput.h"
#include "FakeClock.h"
#include "FakePower.h"
#include "TestDatabase.h"
#include "UiPrompter.h"
#include "core/Engine.h"
#include "core/access/UserStore.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Settings.h"
#include "core/storage/SqliteHelper.h"
#include "platform/EngineStatus.h"
#include "platform/WebClient.h"
#include "platform/web/WebService.h"
#include "ui/ufrmSetting.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

quint16 freePort() {
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// Whether anything takes connections on the loopback port.
bool answers(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

struct WebValues {
    bool enabled = false;
    QString address, certFile, keyFile;
    int port = 8080;
};

// An engine of this process with its web service, as the program runs them; the lines the
// service logs are kept.
struct ServingEngine {
    FakeAudioOutput audio;
    FakePower power;
    Engine engine;
    QStringList loadErrors; // loaded before the status and the service are made
    EngineStatus status;
    QStringList log; // outlives the service, which may log as it goes
    WebService web;

    ServingEngine(Clock& clock, UiPrompter& prompter)
        : engine(clock, audio, power, TestDb(), prompter), loadErrors(engine.Load()),
          status(engine, true), web(engine, status) {
        web.follow({}, [this](const QString& line) { log << line; });
        prompter.follow(engine.messageCenter());
    }
};

} // namespace

Q_DECLARE_METATYPE(WebValues)

class tst_WebSettings : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<UiPrompter> m_prompter;
    FakeClock m_clock{QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9))};
    std::unique_ptr<TfrmSetting> m_dlg;
    std::function<void()> m_onSaved;
    int m_savedCalls = 0;

    QString configPath() const { return m_data->path() + QStringLiteral("/Config.ini"); }
    template <typename T> T* child(const char* name) const {
        T* w = m_dlg->findChild<T*>(QLatin1String(name));
        if (!w)
            qWarning("no child %s", name);
        return w;
    }
    void showDialog() {
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
    void enter(const WebValues& v) {
        child<QCheckBox>("chkWebEnabled")->setChecked(v.enabled);
        child<QLineEdit>("edtWebAddress")->setText(v.address);
        child<QSpinBox>("spnWebPort")->setValue(v.port);
        child<QLineEdit>("edtWebCertFile")->setText(v.certFile);
        child<QLineEdit>("edtWebKeyFile")->setText(v.keyFile);
    }
    void save() { QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton); }
    QString shownUrl() const { return child<QLineEdit>("edtWebUrl")->text(); }
    QString shownFingerprint() const {
        return child<QPlainTextEdit>("memWebFingerprint")->toPlainText();
    }
    bool fingerprintShown() const {
        return !child<QPlainTextEdit>("memWebFingerprint")->isHidden();
    }
    // The dialog's saves reach the engine, and the dialog shows where it serves, as in the
    // program's window.
    void attach(ServingEngine& e) {
        const auto show = [this, &e] {
            m_dlg->showWebPage(e.status.webPage(), e.status.webFingerprint());
        };
        connect(&e.status, &EngineStatus::webPageChanged, m_dlg.get(), show);
        connect(&e.status, &EngineStatus::webFingerprintChanged, m_dlg.get(), show);
        m_onSaved = [&e] { e.engine.GetSetting(); };
    }

private slots:
    void init() {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        SetDataFolderOverride(m_data->path());
        m_prompter = std::make_unique<UiPrompter>();
        m_savedCalls = 0;
        m_onSaved = nullptr;
        m_dlg = std::make_unique<TfrmSetting>(m_clock, [this] {
            ++m_savedCalls;
            if (m_onSaved)
                m_onSaved();
        });
    }
    void cleanup() {
        m_dlg.reset();
        m_prompter.reset();
        CloseAllDatabases();
        SetDataFolderOverride(QString());
    }

    void savedAndShownAgain_data() {
        QTest::addColumn<WebValues>("values");
        QTest::addColumn<bool>("fingerprintRow");
        QTest::newRow("loopback") << WebValues{true, "127.0.0.1", {}, {}, 8081} << false;
        QTest::newRow("localhost") << WebValues{true, "localhost", {}, {}, 9000} << false;
        QTest::newRow("all addresses, given certificate")
            << WebValues{true, "0.0.0.0", "certs/web.pem", "/etc/tpm/web.key", 8443} << true;
        QTest::newRow("IPv6, made certificate") << WebValues{true, "::", {}, {}, 443} << true;
        QTest::newRow("off") << WebValues{false, "192.168.1.5", {}, {}, 8080} << true;
    }
    void savedAndShownAgain() {
        QFETCH(WebValues, values);
        QFETCH(bool, fingerprintRow);
        showDialog();
        enter(values);
        QCOMPARE(fingerprintShown(), fingerprintRow);
        save();
        QVERIFY2(m_prompter->errors.isEmpty(), qPrintable(m_prompter->errors.join('\n')));
        QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("提示: 14:05:09 设置保存成功！"));
        QCOMPARE(m_savedCalls, 1);

        const Settings stored = ReadSettings();
        QCOMPARE(stored.webEnabled, values.enabled);
        QCOMPARE(stored.webAddress, values.address);
        QCOMPARE(int(stored.webPort), values.port);
        QCOMPARE(stored.webCertFile, values.certFile);
        QCOMPARE(stored.webKeyFile, values.keyFile);
        QVERIFY(readAll(configPath())
                    .contains(QByteArray("[Web]\nEnabled=") + (values.enabled ? "1" : "0")));

        // Shown anew, the dialog holds what was saved.
        m_dlg->close();
        enter({false, "1.2.3.4", "x", "y", 1});
        showDialog();
        QCOMPARE(child<QCheckBox>("chkWebEnabled")->isChecked(), values.enabled);
        QCOMPARE(child<QLineEdit>("edtWebAddress")->text(), values.address);
        QCOMPARE(child<QSpinBox>("spnWebPort")->value(), values.port);
        QCOMPARE(child<QLineEdit>("edtWebCertFile")->text(), values.certFile);
        QCOMPARE(child<QLineEdit>("edtWebKeyFile")->text(), values.keyFile);
        QCOMPARE(fingerprintShown(), fingerprintRow);
    }

    // Values the engine could not serve: the reason in a box, nothing saved, nothing applied.
    void unservableRefused_data() {
        QTest::addColumn<WebValues>("values");
        QTest::addColumn<QString>("error");
        QTest::newRow("host name")
            << WebValues{true, "school.example", {}, {}, 8080}
            << QStringLiteral("网页服务的地址“school.example”不是 IP 地址。");
        QTest::newRow("empty address") << WebValues{true, "", {}, {}, 8080}
                                       << QStringLiteral("网页服务的地址“”不是 IP 地址。");
        QTest::newRow("certificate without key")
            << WebValues{true, "0.0.0.0", "web.pem", {}, 8443}
            << QStringLiteral("证书文件和私钥文件须同时填写，或同时留空。");
        QTest::newRow("key without certificate")
            << WebValues{true, "0.0.0.0", {}, "web.key", 8443}
            << QStringLiteral("证书文件和私钥文件须同时填写，或同时留空。");
    }
    void unservableRefused() {
        QFETCH(WebValues, values);
        QFETCH(QString, error);
        const QByteArray text = "[Main]\nShutdown1=-1\nShutTime1=06:00:00\n";
        {
            QFile f(configPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        showDialog();
        child<QCheckBox>("chkRestart1")->setChecked(true);
        enter(values);
        save();
        QCOMPARE(m_prompter->errors, QStringList{error});
        QCOMPARE(readAll(configPath()), text);
        QCOMPARE(m_savedCalls, 0);
        QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("提示: -"));

        // Turned off, the same values are kept for later and the rest is saved.
        m_prompter->clear();
        child<QCheckBox>("chkWebEnabled")->setChecked(false);
        save();
        QVERIFY(m_prompter->errors.isEmpty());
        QCOMPARE(m_savedCalls, 1);
        QCOMPARE(ReadSettings().webCertFile, values.certFile);
        QVERIFY(ReadSettings().powerSlots.at(3).on);
    }

    // The engine of this process starts its page when it is turned on, moves it to another port
    // and stops it, each on 保存; the dialog shows where it is served.
    void runningEngineFollowsSave() {
        ServingEngine e(m_clock, *m_prompter);
        QCOMPARE(e.loadErrors, QStringList());
        attach(e);
        QCOMPARE(e.web.port(), quint16(0));

        showDialog();
        QCOMPARE(shownUrl(), QStringLiteral("未启动"));
        const quint16 first = freePort(), second = freePort();
        QVERIFY(first != 0 && second != 0 && first != second);
        enter({true, "127.0.0.1", {}, {}, first});
        save();
        const QString firstUrl = QStringLiteral("http://127.0.0.1:%1/").arg(first);
        QCOMPARE(e.web.url(), firstUrl);
        QCOMPARE(shownUrl(), firstUrl);
        QVERIFY(!fingerprintShown());
        const WebReply page = WebClient(first).get("/");
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("<html"));

        // Saved again unchanged: the same server goes on.
        save();
        QCOMPARE(e.log, QStringList{QStringLiteral("网页: ") + firstUrl});

        child<QSpinBox>("spnWebPort")->setValue(second);
        save();
        QCOMPARE(shownUrl(), QStringLiteral("http://127.0.0.1:%1/").arg(second));
        QCOMPARE(WebClient(second).get("/").status, 200);
        QVERIFY(!answers(first));

        child<QCheckBox>("chkWebEnabled")->setChecked(false);
        save();
        QCOMPARE(shownUrl(), QStringLiteral("未启动"));
        QVERIFY(!answers(second));
        QCOMPARE(e.web.port(), quint16(0));
        QCOMPARE(e.log.last(), QStringLiteral("网页已停止"));
        QVERIFY(m_prompter->all().isEmpty());
    }

    // On an address other than loopback the page is HTTPS; the fingerprint the dialog shows is
    // the one a client that pins it finds.
    void httpsFingerprintShown() {
        ServingEngine e(m_clock, *m_prompter);
        QCOMPARE(e.loadErrors, QStringList());
        attach(e);

        showDialog();
        const quint16 port = freePort();
        enter({true, "0.0.0.0", {}, {}, port});
        save();
        QVERIFY2(m_prompter->all().isEmpty(), qPrintable(m_prompter->all().join('\n')));
        QCOMPARE(shownUrl(), QStringLiteral("https://0.0.0.0:%1/").arg(port));
        QVERIFY(fingerprintShown());
        const QString fingerprint = shownFingerprint();
        QVERIFY2(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){31}[0-9A-F]{2}$"))
                     .match(fingerprint)
                     .hasMatch(),
                 qPrintable(fingerprint));
        WebClient client(port, true);
        client.pinned = fingerprint.toLatin1();
        QCOMPARE(client.get("/").status, 200);
    }

    // A port that is taken: the save is done, the engine's messages tell why the page is not
    // served (no box from the engine), and a later save with a free port serves it.
    void takenPortReported() {
        ServingEngine e(m_clock, *m_prompter);
        QCOMPARE(e.loadErrors, QStringList());
        attach(e);
        QTcpServer holder;
        QVERIFY(holder.listen(QHostAddress::LocalHost, 0));

        showDialog();
        enter({true, "127.0.0.1", {}, {}, holder.serverPort()});
        save();
        QCOMPARE(m_savedCalls, 1);
        QVERIFY(m_prompter->boxes().isEmpty());
        const QStringList reported = m_prompter->reported();
        QCOMPARE(reported.size(), 1);
        QVERIFY2(reported.first().startsWith(QStringLiteral("网页未启动: 无法在 127.0.0.1 端口")),
                 qPrintable(reported.first()));
        QCOMPARE(e.web.port(), quint16(0));

        const quint16 port = freePort();
        child<QSpinBox>("spnWebPort")->setValue(port);
        save();
        QCOMPARE(e.web.port(), port);
    }

    // Turning the page off while a request waits for the engine's thread: the save does not
    // wait for that request, which is still answered by the engine afterwards (not dropped as
    // an engine that did not answer).
    void stopDoesNotWaitForEngineCalls() {
        ServingEngine e(m_clock, *m_prompter);
        QCOMPARE(e.loadErrors, QStringList());
        attach(e);
        showDialog();
        const quint16 port = freePort();
        enter({true, "127.0.0.1", {}, {}, port});
        save();
        QCOMPARE(e.web.port(), port);

        // A login: its user is looked up on the engine's thread, this one, which does not turn
        // until the page is off.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(socket.waitForConnected(2000));
        const QByteArray body = R"({"name":"nobody","password":"x"})";
        socket.write("POST /api/login HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                     "Content-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\n\r\n" + body);
        QVERIFY(socket.waitForBytesWritten(2000));
        QThread::msleep(300); // the request reaches its handler meanwhile

        child<QCheckBox>("chkWebEnabled")->setChecked(false);
        save();
        QCOMPARE(e.web.port(), quint16(0));
        QByteArray answer;
        QTRY_VERIFY_WITH_TIMEOUT((answer += socket.readAll()).contains("\r\n\r\n"), 10000);
        QCOMPARE(WebClient::parse(answer).status, 401);
    }
};

QTEST_MAIN(tst_WebSettings)
#include "tst_WebSettings.moc"
