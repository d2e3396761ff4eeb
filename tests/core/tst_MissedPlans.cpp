// Plans whose second passed while the program was not running or could not evaluate it are
// logged "错过播放"; a plan cut off by the end of the program is logged "播放失败"; nothing is
// logged twice. Each "life" is one run of the program on the same data folder and clock.

#include "FakeAudioOutput.h"
#include "FakeClock.h"
#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "core/model/RunLog.h"
#include "core/playback/Player.h"
#include "core/schedule/RunWatch.h"
#include "core/schedule/Scheduler.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <csignal>

namespace {

const QString kDay = QStringLiteral("2024-05-01"); // a Wednesday

QDateTime at(const QString& time, int ms = 100) {
    return QDateTime(QDate::fromString(kDay, "yyyy-MM-dd"),
                     QTime::fromString(time, "HH:mm:ss").addMSecs(ms));
}

// "name=status" of every log row, sorted.
QStringList sortedLog() {
    QStringList rows = LogEntries();
    rows.sort();
    return rows;
}

} // namespace

Q_DECLARE_METATYPE(PlanKind)

class TestMissedPlans : public QObject {
    Q_OBJECT

    // One run of the program: lists loaded and the queue restored as at start-up.
    struct Life {
        PlanLists lists{TestDb()};
        FakeAudioOutput audio;
        RunLog runLog;
        Player player;
        Scheduler scheduler;
        RunWatch watch;
        FakeClock& clock;

        Life(FakeClock& c, Reporter& reporter)
            : runLog(lists, c, reporter), player(lists, audio, c, runLog, reporter),
              scheduler(lists, c, reporter, &player), watch(lists, scheduler, runLog), clock(c) {
            audio.lengths = {{"/m/d0800.mp3", 10000},
                             {"/m/o0801.mp3", 10000},
                             {"/m/w0800.mp3", 10000},
                             {"/m/d0900.mp3", 10000}};
            ReloadAll(lists);
            GetOncePlayingList(lists.playing);
            watch.Start();
        }
        // Ticks as the running program does, once a second from `from` to `to` (both included).
        void run(const QString& from, const QString& to) {
            for (QDateTime t = at(from); t <= at(to); t = t.addSecs(1)) {
                clock.set(t);
                scheduler.tmrCheckPlanTimer();
                player.tmrCheckPlayingTimer();
                player.tmrMusicPlayTimeTimer();
            }
        }
        void tickAt(const QString& time) {
            clock.set(at(time));
            scheduler.tmrCheckPlanTimer();
        }
    };

    std::unique_ptr<TempDataFolder> m_data;
    std::unique_ptr<FakePrompter> m_prompter;
    FakeClock m_clock;
    qint64 m_onceId = 0;

private slots:
    void init() {
        m_data = std::make_unique<TempDataFolder>();
        m_prompter = std::make_unique<FakePrompter>();
        const auto store = [](PlanKind kind, const QString& name, const QString& playDate,
                              const QString& begin, const QString& end) {
            return StorePlan({kind, name, playDate, begin, end, "/m/" + name + ".mp3"});
        };
        store(PlanKind::Day, "d0800", "每天", "08:00:00", "08:00:30");
        m_onceId = store(PlanKind::Once, "o0801", kDay, "08:01:00", "08:30:00");
        store(PlanKind::Week, "w0800", "周四", "08:00:00", "08:30:00"); // not due on Wednesdays
        store(PlanKind::Day, "d0900", "每天", "09:00:00", "09:00:30");
    }
    void cleanup() {
        m_prompter.reset();
        m_data.reset();
    }

    // A first run (none, ended cleanly, or killed), then a start later (two days later: the
    // Thursday plan is missed on Thursday only): what the log holds
    // after the first tick of the second run, and what the queue holds.
    void afterRestart_data() {
        QTest::addColumn<QString>("firstFrom");
        QTest::addColumn<QString>("firstTo"); // empty: no earlier run (first start)
        QTest::addColumn<bool>("clean");
        QTest::addColumn<QString>("restart");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QStringList>("queue");
        const QStringList none;
        QTest::newRow("first start reports nothing") << ""
                                                     << "" << false << "08:30:00" << none << none;
        QTest::newRow("missed while not running")
            << "07:50:00"
            << "07:55:00" << true << "08:30:00" << QStringList{"d0800=错过播放", "o0801=错过播放"}
            << none;
        QTest::newRow("killed before the second")
            << "07:50:00"
            << "07:59:50" << false << "08:05:00" << QStringList{"d0800=错过播放", "o0801=错过播放"}
            << none;
        QTest::newRow("caught up within the window")
            << "07:50:00"
            << "07:59:58" << false << "08:00:02" << none << QStringList{"每天/d0800/正在播放"};
        QTest::newRow("played before the kill: not again")
            << "07:59:00"
            << "08:00:45" << false << "08:10:00" << QStringList{"d0800=成功完成", "o0801=错过播放"}
            << none;
        QTest::newRow("playing when killed")
            << "07:59:00"
            << "08:00:05" << false << "08:10:00" << QStringList{"d0800=播放失败", "o0801=错过播放"}
            << none;
        QTest::newRow("restarted quickly after it played")
            << "07:59:00"
            << "08:00:12" << false << "08:00:14" << QStringList{"d0800=成功完成"} << none;
        QTest::newRow("days later")
            << "07:50:00"
            << "07:55:00" << true << "2024-05-03 08:30:00"
            << QStringList{"d0800=错过播放", "d0800=错过播放", "d0800=错过播放", "d0900=错过播放",
                           "d0900=错过播放", "o0801=错过播放", "w0800=错过播放"}
            << none;
    }
    void afterRestart() {
        QFETCH(QString, firstFrom);
        QFETCH(QString, firstTo);
        QFETCH(bool, clean);
        QFETCH(QString, restart);
        QFETCH(QStringList, log);
        QFETCH(QStringList, queue);
        if (!firstTo.isEmpty()) {
            Life first(m_clock, m_prompter->reporter);
            first.run(firstFrom, firstTo);
            if (clean)
                first.watch.Stop();
        }
        Life second(m_clock, m_prompter->reporter);
        const QDateTime start = restart.size() > 8
                                    ? QDateTime::fromString(restart, "yyyy-MM-dd HH:mm:ss")
                                    : at(restart);
        m_clock.set(start.addMSecs(100));
        second.scheduler.tmrCheckPlanTimer();
        second.player.tmrCheckPlayingTimer();
        QCOMPARE(sortedLog(), log);
        QCOMPARE(QueueRows(second.lists.playing), queue);
        if (log.contains("o0801=错过播放")) {
            QCOMPARE(StoredStatus(m_onceId), Status::Missed);
            QCOMPARE(second.lists.once.At(0).status, Status::Missed);
        }
        // Missed rows carry their start second, so that each day's log reads in order.
        const TSQLiteTable t = QueryTable(
            "select CreateTime from tb_Log where PlanName = 'd0800' and Status = ? order by ID",
            {QStringLiteral("错过播放")});
        if (t.Count() > 0)
            QVERIFY(t.FieldAsString(0).endsWith(" 08:00:00"));
        QVERIFY(m_prompter->all().isEmpty());
    }

    // While running, a tick later than the catch-up window reports the seconds it could not
    // evaluate and plays the plans of the last five seconds.
    void missedBeyondCatchUp() {
        Life life(m_clock, m_prompter->reporter);
        life.run("07:59:00", "07:59:50");
        life.tickAt("08:01:03");
        QCOMPARE(sortedLog(), QStringList{"d0800=错过播放"});
        QCOMPARE(QueueRows(life.lists.playing), QStringList{"一次/o0801/正在播放"});
    }

    // However often the same gap is reported (a record that was not brought up to date, a
    // clock stepped back over it), a plan's occurrence is logged once.
    void neverLoggedTwice() {
        {
            Life first(m_clock, m_prompter->reporter);
            first.run("07:50:00", "07:50:00");
            first.watch.Stop();
        }
        QFile record(RunWatch::StateFilePath());
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QByteArray stale = record.readAll();
        record.close();
        for (const char* restart : {"08:30:00", "08:40:00"}) {
            {
                Life life(m_clock, m_prompter->reporter);
                life.tickAt(restart);
                life.tickAt("08:02:00"); // the clock stepped back over the gap
                life.tickAt(restart);
                life.watch.Stop();
            }
            QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
            record.write(stale);
            record.close();
        }
        QCOMPARE(sortedLog(), (QStringList{"d0800=错过播放", "o0801=错过播放"}));
    }

    // Two plans of one kind and name due two seconds apart, the first still playing: the queue
    // holds one of each kind and name, so the second does not sound. It is logged "错过播放"
    // at its start second (a one-time plan stores that status) and does not play late at the
    // next start, also while its end time has not come yet.
    void sameKindAndName_data() {
        QTest::addColumn<PlanKind>("kind");
        QTest::addColumn<QString>("playDate");
        QTest::newRow("one-time") << PlanKind::Once << kDay;
        QTest::newRow("daily") << PlanKind::Day << "每天";
    }
    void sameKindAndName() {
        QFETCH(PlanKind, kind);
        QFETCH(QString, playDate);
        QVERIFY(ExecuteSQL("delete from tb_Plan"));
        const QString bell = QStringLiteral("上课铃");
        StorePlan({kind, bell, playDate, "10:00:00", "10:00:30", "/m/first.mp3"});
        const qint64 second =
            StorePlan({kind, bell, playDate, "10:00:02", "10:00:40", "/m/second.mp3"});
        const auto addMusic = [](Life& life) {
            life.audio.lengths.insert("/m/first.mp3", 5000);
            life.audio.lengths.insert("/m/second.mp3", 5000);
        };
        {
            Life first(m_clock, m_prompter->reporter);
            addMusic(first);
            first.run("09:59:58", "10:00:20");
            QCOMPARE(LogEntries(), (QStringList{bell + "=错过播放", bell + "=成功完成"}));
            QVERIFY(!first.audio.calls.contains("open:/m/second.mp3"));
            first.watch.Stop();
        }
        const TSQLiteTable missed = QueryTable("select CreateTime from tb_Log where Status = ?",
                                               {QStringLiteral("错过播放")});
        QCOMPARE(missed.FieldAsString(0), kDay + " 10:00:02");
        if (kind == PlanKind::Once)
            QCOMPARE(StoredStatus(second), Status::Missed);

        Life next(m_clock, m_prompter->reporter);
        addMusic(next);
        next.run("10:00:25", "10:00:45");
        QCOMPARE(next.audio.calls.filter("open:"), QStringList());
        QCOMPARE(LogEntries().size(), 2);
        QVERIFY2(m_prompter->all().isEmpty(), qPrintable(m_prompter->all().join('\n')));
    }

    // A plan that starts does not wait for the run record's disk sync: its music plays before
    // the record names it, and the record names it once the tick is over.
    void recordWrittenAfterTheStart() {
        Life life(m_clock, m_prompter->reporter);
        const auto record = [] {
            QFile file(RunWatch::StateFilePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QByteArray atPlay;
        life.audio.onPlay = [&] { atPlay = record(); };
        life.tickAt("08:00:00");
        QCOMPARE(life.audio.calls.count(QStringLiteral("play")), 1);
        QVERIFY2(!atPlay.contains("d0800"), atPlay.constData());
        QVERIFY2(record().contains("d0800"), record().constData());
    }

    // The program (a helper running the scheduler and player on the real clock) is killed
    // while its first plan plays, the second waits and the third is not due yet. The next
    // start logs the first "播放失败" and the other two "错过播放", each once, also after a
    // further start.
    void killedAroundADueSecond() {
        QVERIFY(ExecuteSQL("delete from tb_Plan"));
        const QDateTime t0 = QDateTime::currentDateTime();
        if (t0.time() > QTime(23, 59, 0))
            QSKIP("too close to midnight for plans due within the next seconds");
        const auto daily = [&](const QString& name, int inSeconds) {
            const QTime begin = t0.time().addSecs(inSeconds);
            StorePlan({PlanKind::Day, name, "每天", begin.toString("HH:mm:ss"),
                       begin.addSecs(60).toString("HH:mm:ss"), "/m/" + name + ".mp3"});
        };
        daily("a", 2);
        daily("b", 3);
        daily("c", 9);
        CloseAllDatabases();

        QProcess p;
        p.setProgram(QStringLiteral(TPM_CRASH_WRITER));
        p.setArguments({m_data->path(), QStringLiteral("engine")});
        p.start();
        QVERIFY(p.waitForStarted(10000));
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        while (!out.contains("S a\n") && waited.elapsed() < 10000 &&
               p.state() == QProcess::Running) {
            p.waitForReadyRead(20);
            out += p.readAllStandardOutput();
        }
        QVERIFY2(out.contains("S a\n"), out.constData());
        QTest::qWait(300);
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QVERIFY(LogEntries().isEmpty()); // a plays 3 s: it had not ended

        const QStringList expected{"a=播放失败", "b=错过播放", "c=错过播放"};
        for (int start = 0; start < 2; ++start) {
            m_clock.set(t0.addSecs(20 + start)); // c too is beyond the catch-up window
            Life life(m_clock, m_prompter->reporter);
            life.scheduler.tmrCheckPlanTimer();
            QCOMPARE(sortedLog(), expected);
            QVERIFY(life.lists.playing.RowCount() == 0);
            life.watch.Stop();
        }
    }
};

QTEST_GUILESS_MAIN(TestMissedPlans)
#include "tst_MissedPlans.moc"
