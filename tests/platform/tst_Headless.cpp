// The windowless program as a real process: it plays a due plan with no display, answers the
// status command while it plays, refuses a second engine on its data folder and quits cleanly
// on SIGTERM.

#include "Mp3Fixture.h"
#include "core/PlaybackFixture.h"
#include "core/SqliteHelper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestHeadless : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;

    static QString programPath() {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../timingplaymusic");
    }

    QProcessEnvironment environment(const QString& dataDir, const QString& rawAudio) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("TIMINGPLAY_DATA_DIR", dataDir);
        env.insert("HOME", m_home.path());
        env.insert("XDG_RUNTIME_DIR", m_home.filePath("runtime"));
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILE", rawAudio);
        return env;
    }

    // Runs the status command; its standard output, or a null string when it did not finish.
    QString status(const QProcessEnvironment& env, int* exitCode, QString* errors = nullptr) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(programPath(), {"--status"});
        if (!process.waitForFinished(10000))
            return {};
        *exitCode = process.exitCode();
        if (errors)
            *errors = QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // True when the raw 16-bit samples hold something louder than silence.
    static bool hasSound(const QString& rawFile) {
        QFile raw(rawFile);
        if (!raw.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = raw.readAll();
        const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
        for (qsizetype i = 0; i < bytes.size() / 2; ++i)
            if (qAbs(samples[i]) > 1000)
                return true;
        return false;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir().mkpath(m_home.filePath("runtime")));
        QVERIFY(QFile::setPermissions(m_home.filePath("runtime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        if (!Mp3Fixture::missingTools().isEmpty())
            QSKIP("sox and lame are needed to make the music");
    }

    void statusWithoutEngine() {
        QTemporaryDir data;
        int code = -1;
        QString errors;
        const QString out = status(environment(data.path(), "/dev/null"), &code, &errors);
        QCOMPARE(code, 3);
        QVERIFY(out.isEmpty());
        QVERIFY2(errors.contains(QStringLiteral("没有定时播放程序")), qPrintable(errors));
    }

    void playsDuePlanWithoutDisplay() {
        const QTime now = QTime::currentTime();
        if (now > QTime(23, 59, 0))
            QSKIP("too close to midnight for a plan due in a few seconds");
        QTemporaryDir data;
        QString error;
        QVERIFY2(Mp3Fixture::synth(data.path(), "bell.mp3", {"synth", "4", "sine", "440"},
                                   {"-b", "128"}, &error),
                 qPrintable(error));
        const QString music = QDir(data.path()).filePath("bell.mp3");
        const QTime begin = now.addSecs(6);
        {
            TempDataFolder setup; // a database of its own, then moved into the program's folder
            StoredPlan plan{kPlanTypeDay,
                            QStringLiteral("无人值守铃声"),
                            kPlayDateEveryDay,
                            begin.toString("HH:mm:ss"),
                            begin.addSecs(60).toString("HH:mm:ss"),
                            music};
            QVERIFY(!StorePlan(plan).isEmpty());
            // A plan whose music is gone, due a second earlier: it fails without holding the
            // bell back, and its message reaches standard error and the status command.
            StoredPlan broken{kPlanTypeDay,
                              QStringLiteral("坏文件\t计划"),
                              kPlayDateEveryDay,
                              begin.addSecs(-1).toString("HH:mm:ss"),
                              begin.addSecs(60).toString("HH:mm:ss"),
                              QDir(data.path()).filePath("gone.mp3")};
            QVERIFY(!StorePlan(broken).isEmpty());
            CloseAllDatabases();
            QVERIFY(QFile::copy(QDir(setup.path()).filePath("Data.dll"),
                                QDir(data.path()).filePath("Data.dll")));
        }
        const QString raw = QDir(data.path()).filePath("out.raw");
        const QProcessEnvironment env = environment(data.path(), raw);

        QProcess engine;
        engine.setProcessEnvironment(env);
        engine.start(programPath(), {"--headless"});
        QVERIFY(engine.waitForStarted(5000));

        // A second engine on the same folder is refused.
        QProcess second;
        second.setProcessEnvironment(env);
        QTest::qWait(1500);
        second.start(programPath(), {"--headless"});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 1);

        // Before its second, the status command names it as the next plan.
        int code = -1;
        QString out = status(env, &code);
        QCOMPARE(code, 0);
        if (QTime::currentTime() < begin.addSecs(-1))
            QVERIFY2(out.contains(QStringLiteral("下一个计划:\t%1\t每天定时播放\t无人值守铃声")
                                      .arg(begin.toString("HH:mm:ss"))),
                     qPrintable(out));

        // While the plan plays, the status command names it.
        QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime() > begin.addMSecs(1500), 10000);
        out = status(env, &code);
        QCOMPARE(code, 0);
        // Two messages of the broken plan: checked ahead at start-up, and its failure.
        QVERIFY2(out.contains(QStringLiteral("消息:\t2\n")) &&
                     out.contains(QStringLiteral("坏文件 计划")),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("正在播放:\t")) &&
                     out.section('\n', 0, 0).contains(QStringLiteral("无人值守铃声")),
                 qPrintable(out));

        // Played out, logged, and quits on SIGTERM with its last line.
        QTest::qWait(4000);
        engine.terminate();
        QVERIFY(engine.waitForFinished(10000));
        QCOMPARE(engine.exitStatus(), QProcess::NormalExit);
        QCOMPARE(engine.exitCode(), 0);
        const QString log = QString::fromUtf8(engine.readAllStandardError());
        QVERIFY2(log.contains(QStringLiteral("已退出")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("坏文件")), qPrintable(log));
        QVERIFY(hasSound(raw));

        TempDataFolder check;
        QVERIFY(QFile::copy(QDir(data.path()).filePath("Data.dll"),
                            QDir(check.path()).filePath("Data.dll")));
        QCOMPARE(LogEntries(), (QStringList{QStringLiteral("坏文件\t计划=播放失败"),
                                            QStringLiteral("无人值守铃声=成功完成")}));
    }
};

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_Headless.moc"
