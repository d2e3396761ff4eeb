// The windowless program as a real process: it plays a due plan with no display, answers the
// status command while it plays, refuses a second engine on its data folder and quits cleanly
// on SIGTERM; plans another program writes into its database, or a database file put back at
// its path, are in its schedule within a second.

#include "Mp3Fixture.h"
#include "TestDatabase.h"
#include "core/PlaybackFixture.h"
#include "core/storage/SqliteHelper.h"
#include "platform/EngineInterface.h"
#include "platform/EngineLink.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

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

    // Stores the plans in a database of their own, then moves it into the program's folder.
    static bool storeInto(const QString& dataDir, const QList<StoredPlan>& plans) {
        {
            TempDataFolder setup;
            for (const StoredPlan& plan : plans) {
                if (StorePlan(plan) <= 0)
                    return false;
            }
            CloseAllDatabases();
            if (!QFile::copy(QDir(setup.path()).filePath("Data.dll"),
                             QDir(dataDir).filePath("Data.dll")))
                return false;
        }
        return true;
    }

    // Waits (running the event loop) until the wall clock has passed a time of today.
    static void waitUntil(const QTime& time) {
        QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime() > time, 30000);
    }

    // Starts the windowless program and waits until it answers on its socket.
    bool startEngine(QProcess& engine, const QProcessEnvironment& env) {
        engine.setProcessEnvironment(env);
        engine.start(programPath(), {"--headless"});
        if (!engine.waitForStarted(5000))
            return false;
        for (int tries = 0; tries < 50; ++tries) {
            int code = -1;
            status(env, &code);
            if (code == 0)
                return true;
            QTest::qWait(200);
        }
        return false;
    }

    static void stopEngine(QProcess& engine) {
        engine.terminate();
        engine.waitForFinished(10000);
    }

    // Stores one-time plans due today at `begin` into the database of `dataDir` (made when
    // missing), through this process's own connection.
    static bool storeOncePlans(const QString& dataDir, const QStringList& names, const QTime& begin,
                               const QString& music) {
        SetDataFolderOverride(dataDir);
        bool ok = true;
        for (const QString& name : names) {
            StoredPlan plan{PlanKind::Once,
                            name,
                            QDate::currentDate().toString("yyyy-MM-dd"),
                            begin.toString("HH:mm:ss"),
                            begin.addSecs(60).toString("HH:mm:ss"),
                            music};
            ok = ok && StorePlan(plan) > 0;
        }
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        return ok;
    }

    static QStringList logEntriesOf(const QString& dataDir) {
        SetDataFolderOverride(dataDir);
        const QStringList entries = LogEntries();
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        return entries;
    }

private slots:
    // "--backup" works while the engine runs; "--restore" is refused then, and puts the copy
    // back once nothing runs on the folder.
    void backupAndRestoreFromTheCommandLine() {
        QTemporaryDir data;
        QVERIFY(storeInto(data.path(), {StoredPlan{PlanKind::Day, "早操", "每天", "07:30:00",
                                                   "07:45:00", "/m/a.mp3"}}));
        const QProcessEnvironment env = environment(data.path(), "/dev/null");
        const auto run = [&env](const QStringList& args, QString* out) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(programPath(), args);
            if (!p.waitForFinished(20000))
                return -1;
            *out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            return p.exitCode();
        };
        const QString copy = QDir(data.path()).filePath("copy.dll");
        QProcess engine;
        QVERIFY(startEngine(engine, env));
        QString out;
        QCOMPARE(run({"--backup", copy}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("已备份到")), qPrintable(out));
        QVERIFY(QFileInfo(copy).isFile());
        QCOMPARE(run({"--restore", copy}, &out), 3);
        QVERIFY2(out.contains(QStringLiteral("请先关闭它再恢复")), qPrintable(out));
        stopEngine(engine);
        QCOMPARE(run({"--restore", QDir(data.path()).filePath("nothing.dll")}, &out), 2);
        QVERIFY2(out.contains(QStringLiteral("备份文件无法使用")), qPrintable(out));
        QCOMPARE(run({"--restore", copy}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("已从")), qPrintable(out));
        QCOMPARE(run({"--preview"}, &out), 0);
        QVERIFY2(out.contains(QStringLiteral("早操")), qPrintable(out));
    }

    void initTestCase() {
        QVERIFY(m_home.isValid());
        QVERIFY(QDir().mkpath(m_home.filePath("runtime")));
        QVERIFY(QFile::setPermissions(m_home.filePath("runtime"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // This process reaches the engines' sockets too.
        qputenv("XDG_RUNTIME_DIR", m_home.filePath("runtime").toLocal8Bit());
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
            StoredPlan plan{PlanKind::Day,
                            QStringLiteral("无人值守铃声"),
                            QStringLiteral("每天"),
                            begin.toString("HH:mm:ss"),
                            begin.addSecs(60).toString("HH:mm:ss"),
                            music};
            QVERIFY(StorePlan(plan) > 0);
            // A plan whose music is gone, due a second earlier: it fails without holding the
            // bell back, and its message reaches standard error and the status command.
            StoredPlan broken{PlanKind::Day,
                              QStringLiteral("坏文件\t计划"),
                              QStringLiteral("每天"),
                              begin.addSecs(-1).toString("HH:mm:ss"),
                              begin.addSecs(60).toString("HH:mm:ss"),
                              QDir(data.path()).filePath("gone.mp3")};
            QVERIFY(StorePlan(broken) > 0);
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

    // The program is killed while a one-time plan plays and started again, before or after the
    // plan's end time: the plan is logged once, "播放失败", and makes no sound after the restart.
    void killedWhilePlaying_data() {
        QTest::addColumn<int>("restartAfter"); // seconds after the plan's start
        QTest::newRow("restarted before its end") << 3;
        QTest::newRow("restarted after its end") << 7;
    }
    void killedWhilePlaying() {
        QFETCH(int, restartAfter);
        const QTime now = QTime::currentTime();
        if (now > QTime(23, 59, 0))
            QSKIP("too close to midnight for a plan due in a few seconds");
        QTemporaryDir data;
        QString error;
        QVERIFY2(Mp3Fixture::synth(data.path(), "bell.mp3", {"synth", "10", "sine", "440"},
                                   {"-b", "128"}, &error),
                 qPrintable(error));
        const QTime begin = now.addSecs(5);
        QVERIFY(storeInto(
            data.path(),
            {{PlanKind::Once, QStringLiteral("升旗"), QDate::currentDate().toString("yyyy-MM-dd"),
              begin.toString("HH:mm:ss"), begin.addSecs(6).toString("HH:mm:ss"),
              QDir(data.path()).filePath("bell.mp3")}}));

        const QString firstRaw = QDir(data.path()).filePath("first.raw");
        QProcess first;
        first.setProcessEnvironment(environment(data.path(), firstRaw));
        first.start(programPath(), {"--headless"});
        QVERIFY(first.waitForStarted(5000));
        waitUntil(begin.addMSecs(1500));
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(hasSound(firstRaw)); // it was playing

        waitUntil(begin.addSecs(restartAfter));
        const QString secondRaw = QDir(data.path()).filePath("second.raw");
        QProcess second;
        second.setProcessEnvironment(environment(data.path(), secondRaw));
        second.start(programPath(), {"--headless"});
        QVERIFY(second.waitForStarted(5000));
        QTest::qWait(3000);
        second.terminate();
        QVERIFY(second.waitForFinished(10000));
        const QString log = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(log.contains(QStringLiteral("已退出")), qPrintable(log));
        QVERIFY(!hasSound(secondRaw));

        TempDataFolder check;
        QVERIFY(QFile::copy(QDir(data.path()).filePath("Data.dll"),
                            QDir(check.path()).filePath("Data.dll")));
        QCOMPARE(LogEntries(), QStringList{QStringLiteral("升旗=播放失败")});
        QCOMPARE(QueryTable("select Status from tb_Plan").FieldAsString(0),
                 QStringLiteral("播放失败"));
    }

    // A stored name and music path holding a NUL and line breaks: every line the program writes
    // on standard error is one whole line stamped with the date and time, the characters shown
    // as escapes.
    void controlCharactersStayInTheirLine() {
        const QTime now = QTime::currentTime();
        if (now > QTime(23, 59, 0))
            QSKIP("too close to midnight for a plan due in a few seconds");
        QTemporaryDir data;
        const QTime begin = now.addSecs(3);
        const QString name = QStringLiteral("坏\n名\r");
        const QString music =
            QStringLiteral("/no/such") + QChar(0) + QStringLiteral("dir/a\nb.mp3");
        QVERIFY(storeInto(data.path(),
                          {{PlanKind::Day, name, QStringLiteral("每天"), begin.toString("HH:mm:ss"),
                            begin.addSecs(30).toString("HH:mm:ss"), music}}));
        QProcess engine;
        engine.setProcessEnvironment(environment(data.path(), "/dev/null"));
        engine.start(programPath(), {"--headless"});
        QVERIFY(engine.waitForStarted(5000));
        waitUntil(begin.addSecs(2));
        engine.terminate();
        QVERIFY(engine.waitForFinished(10000));

        const QByteArray err = engine.readAllStandardError();
        QVERIFY(!err.contains('\0'));
        QVERIFY(err.endsWith('\n'));
        const QStringList lines = QString::fromUtf8(err).split('\n', Qt::SkipEmptyParts);
        const QRegularExpression stamped(
            QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} \\S"));
        for (const QString& line : lines)
            QVERIFY2(stamped.match(line).hasMatch(), qPrintable(QString::fromUtf8(err)));
        QVERIFY2(lines.filter(QStringLiteral("坏\\n名\\r")).size() > 0,
                 qPrintable(QString::fromUtf8(err)));
        QVERIFY2(lines.filter(QStringLiteral("/no/such\\x00dir/a\\nb.mp3")).size() > 0,
                 qPrintable(QString::fromUtf8(err)));
        QVERIFY2(lines.last().contains(QStringLiteral("已退出")), qPrintable(lines.last()));
    }

    // A plan another program of this system writes into the database (an import, another
    // window) is in the running engine's schedule within a second: named as the next plan, and
    // played at its second two seconds after it was written.
    void planWrittenByAnotherProgramIsScheduled() {
        if (QTime::currentTime() > QTime(23, 59, 0))
            QSKIP("too close to midnight for a plan due in a few seconds");
        QTemporaryDir data;
        QString error;
        QVERIFY2(Mp3Fixture::synth(data.path(), "bell.mp3", {"synth", "1", "sine", "440"},
                                   {"-b", "64"}, &error),
                 qPrintable(error));
        const QProcessEnvironment env = environment(data.path(), "/dev/null");
        QProcess engine;
        QVERIFY(startEngine(engine, env));
        EngineClient client;
        QVERIFY2(client.connectTo(data.path(), 5000, &error), qPrintable(error));

        const QTime begin = QTime::currentTime().addSecs(2);
        QVERIFY(storeOncePlans(data.path(), {QStringLiteral("外部导入")}, begin,
                               QDir(data.path()).filePath("bell.mp3")));
        QTRY_VERIFY_WITH_TIMEOUT(client.replica()->nextPlan().name() == QStringLiteral("外部导入"),
                                 1500);
        QTRY_COMPARE_WITH_TIMEOUT(logEntriesOf(data.path()),
                                  QStringList{QStringLiteral("外部导入=成功完成")}, 10000);
        stopEngine(engine);
    }

    // The next-plan line of the status command names today's rules before the next plan; a
    // regular plan they hold back is not the next plan.
    void statusNamesTodaysRules() {
        if (QTime::currentTime() > QTime(23, 50, 0))
            QSKIP("too close to midnight: the rules are for today");
        QTemporaryDir data;
        const QDate today = QDate::currentDate();
        const int runAs = today.dayOfWeek() % 7 + 1; // tomorrow's weekday
        const QTime later = QTime::currentTime().addSecs(300);
        {
            TempDataFolder setup;
            const StoredPlan regular{PlanKind::Day,
                                     QStringLiteral("常规铃"),
                                     QStringLiteral("每天"),
                                     later.toString("HH:mm:ss"),
                                     later.addSecs(60).toString("HH:mm:ss"),
                                     QStringLiteral("/m/a.mp3")};
            QVERIFY(StorePlan(regular) > 0);
            StoreDayRule({0,
                          Status::Enabled,
                          QStringLiteral("补课"),
                          DayRuleKind::MakeUpWorkday,
                          today,
                          today,
                          runAs,
                          {}});
            StoreDayRule({0, Status::Enabled, QStringLiteral("期末考试"),
                          DayRuleKind::SpecialSchedule, today, today.addDays(1), 1,
                          QStringLiteral("考试")});
            CloseAllDatabases();
            QVERIFY(QFile::copy(QDir(setup.path()).filePath("Data.dll"),
                                QDir(data.path()).filePath("Data.dll")));
        }
        const QProcessEnvironment env = environment(data.path(), "/dev/null");
        QProcess engine;
        QVERIFY(startEngine(engine, env));
        int code = -1;
        const QString out = status(env, &code);
        QCOMPARE(code, 0);
        const QString line = QStringLiteral("下一个计划:\t今天调休上班（补课），按%1上课；"
                                            "特殊作息（期末考试）：考试; 今天没有待播放的计划\n")
                                 .arg(WeekdayText(runAs));
        QVERIFY2(out.contains(line), qPrintable(out));
        stopEngine(engine);
    }

    // The status command's lines, whole, while the playing plan is paused through the engine's
    // interface and a second plan of the same second waits: the head says that it is held and
    // until when, the waiting row keeps its stored status, and the next plan starts when the
    // hold ends.
    void statusLinesOfAHeldQueue() {
        if (QTime::currentTime() > QTime(23, 55, 0))
            QSKIP("too close to midnight for plans due in a few seconds");
        QTemporaryDir data;
        QString error;
        QVERIFY2(Mp3Fixture::synth(data.path(), "long.mp3", {"synth", "60", "sine", "440"},
                                   {"-b", "64"}, &error),
                 qPrintable(error));
        const QString music = QDir(data.path()).filePath("long.mp3");
        const QTime begin = QTime::currentTime().addSecs(3);
        const QString b = begin.toString("HH:mm:ss"), e1 = begin.addSecs(120).toString("HH:mm:ss"),
                      e2 = begin.addSecs(180).toString("HH:mm:ss");
        QVERIFY(storeInto(
            data.path(),
            {{PlanKind::Day, QStringLiteral("甲\t铃"), QStringLiteral("每天"), b, e1, music},
             {PlanKind::Day, QStringLiteral("乙铃"), QStringLiteral("每天"), b, e2, music}}));
        const QProcessEnvironment env = environment(data.path(), "/dev/null");
        QProcess engine;
        QVERIFY(startEngine(engine, env));
        EngineClient client;
        QVERIFY2(client.connectTo(data.path(), 5000, &error), qPrintable(error));
        EngineReplica& remote = *client.replica();
        QTRY_VERIFY_WITH_TIMEOUT(remote.playerPanel().pauseEnabled(), 10000);
        remote.pause();
        QTRY_COMPARE_WITH_TIMEOUT(remote.playerPanel().hold(), PlayerHoldEnum::Paused, 5000);

        int code = -1;
        const QStringList lines = status(env, &code).split('\n');
        QCOMPARE(code, 0);
        const QString head =
            QStringLiteral("%1-%2\t每天定时播放\t已暂停\t甲 铃\t%3").arg(b, e1, music);
        const QRegularExpression expected[] = {
            QRegularExpression(QStringLiteral("^正在播放:\t%1\t剩余 \\d\\d:\\d\\d:\\d\\d\t"
                                              "已暂停，计划结束时间 %2 后播放下一个$")
                                   .arg(QRegularExpression::escape(head), e1)),
            QRegularExpression(QStringLiteral("^等待播放:\t1$")),
            QRegularExpression(QStringLiteral("^\t%1$").arg(QRegularExpression::escape(
                QStringLiteral("%1-%2\t每天定时播放\t等待播放\t乙铃\t%3").arg(b, e2, music)))),
            QRegularExpression(QStringLiteral("^下一个计划:\t%1\t每天定时播放\t乙铃\t还有 "
                                              "\\d\\d:\\d\\d:\\d\\d$")
                                   .arg(e1)),
            QRegularExpression(QStringLiteral("^消息:\t0$")),
            QRegularExpression(QStringLiteral("^$"))};
        QCOMPARE(lines.size(), int(std::size(expected)));
        for (int i = 0; i < lines.size(); ++i)
            QVERIFY2(expected[i].match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
        stopEngine(engine);
    }

    // A database file removed and put back, or replaced, at its path while the engine runs is
    // read afresh: the one-time plans of the older copy are scheduled and played, and logged in
    // that file.
    void databasePutBackIsReadAfresh_data() {
        QTest::addColumn<bool>("removedFirst");
        QTest::newRow("removed, then put back") << true;
        QTest::newRow("replaced in one step") << false;
    }
    void databasePutBackIsReadAfresh() {
        QFETCH(bool, removedFirst);
        if (QTime::currentTime() > QTime(23, 59, 0))
            QSKIP("too close to midnight for a plan due in a few seconds");
        QTemporaryDir data;
        QTemporaryDir older;
        QString error;
        QVERIFY2(Mp3Fixture::synth(data.path(), "bell.mp3", {"synth", "1", "sine", "440"},
                                   {"-b", "64"}, &error),
                 qPrintable(error));
        const QStringList names{QStringLiteral("旧副本1"), QStringLiteral("旧副本2"),
                                QStringLiteral("旧副本3")};
        const QTime begin = QTime::currentTime().addSecs(10);
        QVERIFY(storeOncePlans(older.path(), names, begin, QDir(data.path()).filePath("bell.mp3")));

        // The engine starts on a database of its own, without those plans.
        const QProcessEnvironment env = environment(data.path(), "/dev/null");
        QProcess engine;
        QVERIFY(startEngine(engine, env));
        const QString path = QDir(data.path()).filePath("Data.dll");
        QVERIFY(QFile::exists(path));
        if (removedFirst) {
            QVERIFY(QFile::remove(path));
            QTest::qWait(1500); // the engine ticks meanwhile, and makes an empty file again
            // Copied back as a copy command does: over the file now at the path, if any.
            QFile from(QDir(older.path()).filePath("Data.dll")), to(path);
            QVERIFY(from.open(QIODevice::ReadOnly));
            QVERIFY(to.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QVERIFY(to.write(from.readAll()) == from.size());
            to.close();
        } else {
            const QString incoming = path + QStringLiteral(".new");
            QVERIFY(QFile::copy(QDir(older.path()).filePath("Data.dll"), incoming));
            QVERIFY(::rename(QFile::encodeName(incoming).constData(),
                             QFile::encodeName(path).constData()) == 0);
        }
        QVERIFY(QTime::currentTime() < begin.addSecs(-2));
        QTRY_COMPARE_WITH_TIMEOUT(logEntriesOf(data.path()).size(), names.size(), 20000);
        QCOMPARE(logEntriesOf(data.path()), (QStringList{names[0] + QStringLiteral("=成功完成"),
                                                         names[1] + QStringLiteral("=成功完成"),
                                                         names[2] + QStringLiteral("=成功完成")}));
        stopEngine(engine);
    }
};

QTEST_GUILESS_MAIN(TestHeadless)
#include "tst_Headless.moc"
