#include "FakeClock.h"
#include "core/messages/MessageCenter.h"
#include "platform/DesktopNotifier.h"

#include <QDBusConnectionInterface>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Runs under dbus-run-session (see tests/CMakeLists.txt): a private session bus on which the
// fake notification service is started and stopped by the tests.
class tst_DesktopNotifier : public QObject {
    Q_OBJECT

    // The fake service, and the Notify calls it has printed.
    struct Service {
        QProcess process;
        QList<QJsonObject> calls;

        bool start(bool markup) {
            QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [this] {
                while (process.canReadLine()) {
                    const QByteArray line = process.readLine().trimmed();
                    if (line.startsWith('{'))
                        calls << QJsonDocument::fromJson(line).object();
                    else if (line == "READY")
                        ready = true;
                }
            });
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(QStringLiteral(TPM_FAKE_NOTIFICATIONS),
                          markup ? QStringList{QStringLiteral("--markup")} : QStringList{});
            return process.waitForStarted() && QTest::qWaitFor([this] { return ready; }, 10000);
        }
        ~Service() {
            process.kill();
            process.waitForFinished();
        }
        bool ready = false;
    };

private slots:
    void initTestCase() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus: run this test through ctest (dbus-run-session)");
        if (bus.interface()->isServiceRegistered(DesktopNotifier::kService))
            QSKIP("a notification service already runs on this bus; run through ctest");
    }

    // A message of a timed path becomes one notification; the same message repeated replaces
    // it with the count; a plan name holding markup is sent as its characters, escaped only
    // where the service reads markup; a huge text is cut.
    void messagesBecomeNotifications_data() {
        QTest::addColumn<bool>("markup");
        QTest::newRow("service reads markup") << true;
        QTest::newRow("plain service") << false;
    }
    void messagesBecomeNotifications() {
        QFETCH(bool, markup);
        Service service;
        QVERIFY(service.start(markup));
        FakeClock clock;
        MessageCenter center(clock);
        DesktopNotifier notifier(QStringLiteral("澄岚定时播放音乐软件"));
        notifier.watch(center);
        QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);

        const QString text = QStringLiteral("计划“<h1>早操</h1><a href='x'>铃</a>”的音乐无法播放");
        center.add(text);
        QTRY_COMPARE(service.calls.size(), 1);
        const QJsonObject first = service.calls.at(0);
        QCOMPARE(first.value("app").toString(), QStringLiteral("澄岚定时播放音乐软件"));
        QCOMPARE(first.value("summary").toString(), DesktopNotifier::kSummary);
        QCOMPARE(first.value("body").toString(), markup ? text.toHtmlEscaped() : text);
        QCOMPARE(first.value("replaces").toInt(), 0);
        QCOMPARE(first.value("urgency").toInt(), 2);
        QTRY_COMPARE(delivered.size(), 1);

        clock.advance(60000);
        center.add(text);
        QTRY_COMPARE(service.calls.size(), 2);
        const QJsonObject second = service.calls.at(1);
        QCOMPARE(second.value("replaces").toInt(), first.value("id").toInt());
        QVERIFY(second.value("body").toString().startsWith(QStringLiteral("(2 次) ")));

        center.add(QString(1 << 20, QLatin1Char('x'))); // a 1 MB plan name
        QTRY_COMPARE(service.calls.size(), 3);
        QCOMPARE(service.calls.at(2).value("replaces").toInt(), 0);
        QCOMPARE(service.calls.at(2).value("body").toString().size(),
                 DesktopNotifier::kBodyChars + 1);
    }

    // No service on the bus, or no bus at all: nothing is delivered and nothing waits; once a
    // service appears, the next message reaches it.
    void nothingWithoutService() {
        FakeClock clock;
        MessageCenter center(clock);
        DesktopNotifier notifier(QStringLiteral("t"));
        notifier.watch(center);
        QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        DesktopNotifier unconnected(QStringLiteral("t"), none);
        QSignalSpy deliveredNowhere(&unconnected, &DesktopNotifier::delivered);
        unconnected.watch(center);

        QElapsedTimer timer;
        timer.start();
        center.add(QStringLiteral("无法打开声音设备: no device"));
        QVERIFY(timer.elapsed() < 100); // the call is on its way, not awaited
        QTest::qWait(500);
        QCOMPARE(delivered.size(), 0);

        Service service;
        QVERIFY(service.start(false));
        center.add(QStringLiteral("无法打开声音设备: still no device"));
        QTRY_COMPARE(service.calls.size(), 1);
        QCOMPARE(service.calls.at(0).value("body").toString(),
                 QStringLiteral("无法打开声音设备: still no device"));
        QCOMPARE(deliveredNowhere.size(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_DesktopNotifier)
#include "tst_DesktopNotifier.moc"
