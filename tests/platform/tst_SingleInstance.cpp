#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>

class TestSingleInstance : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;

    // The program built beside the test programs' folder.
    static QString programPath() {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../timingplaymusic");
    }

    QProcessEnvironment programEnvironment(const QString& dataDir) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TIMINGPLAY_DATA_DIR", dataDir);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("XDG_DATA_HOME", m_home.filePath("data"));
        env.insert("XDG_RUNTIME_DIR", m_home.filePath("runtime"));
        return env;
    }

    // Waits until the program answers on its socket (it then holds the lock and listens).
    static bool waitListening(const QString& dataDir, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            QLocalSocket probe;
            probe.connectToServer(SingleInstance::socketPathFor(dataDir));
            if (probe.waitForConnected(200))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // Asks the running guard from a thread of its own, so that this thread's event loop can
    // let the running guard answer.
    static bool notifyFromThread(const SingleInstance& guard, int timeoutMs) {
        auto answer = std::async(std::launch::async,
                                 [&guard, timeoutMs] { return guard.notifyRunning(timeoutMs); });
        while (answer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QTest::qWait(10);
        return answer.get();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir().mkpath(m_home.filePath("runtime")));
        QVERIFY(QFile::setPermissions(m_home.filePath("runtime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.filePath("runtime")));
    }

    void secondGuardRefusedAndActivatesFirst() {
        QTemporaryDir data;
        SingleInstance first(data.path());
        QVERIFY(first.tryStart());
        QVERIFY(QFileInfo::exists(SingleInstance::lockFilePath(data.path())));
        QSignalSpy activated(&first, &SingleInstance::activationRequested);

        SingleInstance second(data.path());
        QVERIFY(!second.tryStart());
        QVERIFY(notifyFromThread(second, 2000));
        QCOMPARE(activated.size(), 1);

        // Another data folder has its own guard.
        QTemporaryDir other;
        SingleInstance third(other.path());
        QVERIFY(third.tryStart());
        QVERIFY(SingleInstance::serverNameFor(other.path()) !=
                SingleInstance::serverNameFor(data.path()));
        QCOMPARE(SingleInstance::serverNameFor(data.path() + "/"),
                 SingleInstance::serverNameFor(data.path()));
    }

    // A program without a window (nothing takes the request) says so: the later start must not
    // claim that a window came to the front.
    void guardWithoutWindowSaysSo() {
        QTemporaryDir data;
        SingleInstance first(data.path());
        QVERIFY(first.tryStart());
        QVERIFY(QFileInfo::exists(SingleInstance::socketPathFor(data.path())));
        SingleInstance second(data.path());
        QVERIFY(!second.tryStart());
        QVERIFY(!notifyFromThread(second, 2000));
    }

    void lockReleasedWithItsOwner() {
        QTemporaryDir data;
        {
            SingleInstance first(data.path());
            QVERIFY(first.tryStart());
        }
        // Nobody listens any more, and a new start takes the lock.
        QVERIFY(!SingleInstance(data.path()).notifyRunning(200));
        SingleInstance again(data.path());
        QVERIFY(again.tryStart());
    }

    // The built program: a second start on the same data folder tells the first one and ends
    // at once with a line on standard error; after the first is killed, a new start runs.
    void secondProgramEndsQuickly() {
        QVERIFY2(QFileInfo::exists(programPath()), qPrintable(programPath()));
        QTemporaryDir data;
        QProcess first;
        first.setProcessEnvironment(programEnvironment(data.path()));
        first.start(programPath(), {});
        QVERIFY(first.waitForStarted(5000));
        QVERIFY2(waitListening(data.path(), 15000), first.readAllStandardError().constData());

        QProcess second;
        second.setProcessEnvironment(programEnvironment(data.path()));
        QElapsedTimer elapsed;
        elapsed.start();
        second.start(programPath(), {});
        QVERIFY(second.waitForFinished(5000));
        qInfo("second start ended after %lld ms", static_cast<long long>(elapsed.elapsed()));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        const QString err = QString::fromLocal8Bit(second.readAllStandardError());
        QVERIFY2(err.contains("already running"), qPrintable(err));
        QVERIFY2(err.contains("brought to the front"), qPrintable(err));
        QCOMPARE(first.state(), QProcess::Running);

        // A crash leaves the lock file behind; the next start takes it over.
        first.kill();
        QVERIFY(first.waitForFinished(5000));
        QProcess third;
        third.setProcessEnvironment(programEnvironment(data.path()));
        third.start(programPath(), {});
        QVERIFY(third.waitForStarted(5000));
        QVERIFY(waitListening(data.path(), 15000));
        QCOMPARE(third.state(), QProcess::Running);
        third.kill();
        QVERIFY(third.waitForFinished(5000));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
