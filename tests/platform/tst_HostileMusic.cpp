// The windowless program as a real process against music files that are no files: a FIFO (whose
// open would block until somebody writes), a folder, a device and a socket. The bad plan ends
// "播放失败" with a message naming the file, the other plans play on time, and SIGTERM still
// ends the program.

#include "HeadlessProcess.h"
#include "Mp3Fixture.h"
#include "TestDatabase.h"
#include "core/PlaybackFixture.h"
#include "core/storage/SqliteHelper.h"

#include <QDateTime>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestHostileMusic : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QTemporaryDir m_music;

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        QVERIFY(HeadlessProcess::makeRuntimeFolder(m_home.path()));
        if (!Mp3Fixture::missingTools().isEmpty())
            QSKIP("sox and lame are needed to make the music");
        QString error;
        QVERIFY2(Mp3Fixture::synth(m_music.path(), "bell.mp3", {"synth", "1", "sine", "440"},
                                   {"-b", "128"}, &error),
                 qPrintable(error));
    }

    void badFileFailsAloneAndOthersPlay_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("character device") << "device";
        QTest::newRow("UNIX socket") << "socket";
    }

    void badFileFailsAloneAndOthersPlay() {
        QFETCH(QString, kind);
        const QTime now = QTime::currentTime();
        if (now > QTime(23, 58, 0))
            QSKIP("too close to midnight for plans due in a few seconds");
        QTemporaryDir data;
        QVERIFY(data.isValid());
        QString bad = data.filePath("bad.mp3");
        QLocalServer socketFile;
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir().mkdir(bad));
        else if (kind == "device")
            bad = "/dev/zero";
        else
            QVERIFY(socketFile.listen(bad));

        // The bad one-time plan is within the hour checked at start-up and due first; the
        // daily bell right after it.
        const QTime first = now.addSecs(5);
        {
            TempDataFolder setup;
            StoredPlan once{PlanKind::Once,
                            QStringLiteral("坏音乐"),
                            QDate::currentDate().toString("yyyy-MM-dd"),
                            first.toString("HH:mm:ss"),
                            first.addSecs(60).toString("HH:mm:ss"),
                            bad};
            once.status = Status::Waiting;
            QVERIFY(StorePlan(once) > 0);
            QVERIFY(StorePlan({PlanKind::Day, QStringLiteral("铃声"), QStringLiteral("每天"),
                               first.addSecs(1).toString("HH:mm:ss"),
                               first.addSecs(60).toString("HH:mm:ss"),
                               m_music.filePath("bell.mp3")}) > 0);
            CloseAllDatabases();
            QVERIFY(
                QFile::copy(QDir(setup.path()).filePath("Data.dll"), data.filePath("Data.dll")));
        }

        QProcess engine;
        engine.setProcessEnvironment(HeadlessProcess::environment(m_home.path(), data.path()));
        engine.start(HeadlessProcess::programPath(), {"--headless"});
        QVERIFY(engine.waitForStarted(5000));
        // The bell (1 s) has played out well after its second.
        QTest::qWait(qMax(0, QTime::currentTime().msecsTo(first)) + 4500);
        engine.terminate();
        const bool ended = engine.waitForFinished(10000);
        if (!ended) {
            engine.kill();
            engine.waitForFinished(5000);
        }
        const QString log = QString::fromUtf8(engine.readAllStandardError());
        QVERIFY2(ended, "SIGTERM did not end the engine");
        QCOMPARE(engine.exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.exitCode(), 0);
        const QString message = QStringLiteral("音乐文件不是普通文件: %1").arg(bad);
        QVERIFY2(log.contains(message), qPrintable(log));

        TempDataFolder check;
        QVERIFY(QFile::copy(data.filePath("Data.dll"), QDir(check.path()).filePath("Data.dll")));
        QCOMPARE(LogEntries(),
                 (QStringList{QStringLiteral("坏音乐=播放失败"), QStringLiteral("铃声=成功完成")}));
    }
};

QTEST_GUILESS_MAIN(TestHostileMusic)
#include "tst_HostileMusic.moc"
