// The engine alone, with no window: a day of plans through its own timers on the real event
// loop, start-up errors collected into one list, and the volume kept across runs.

#include "FakeAudioOutput.h"
#include "FakeClock.h"
#include "FakePower.h"
#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "TimeZone.h"
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/model/RunLog.h"
#include "core/model/StoredText.h"
#include "core/schedule/Scheduler.h"
#include "core/storage/IniHelper.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>

namespace {

// Real time moved to a chosen local day and time: the engine's timers fire as they would, and
// a test jumps ahead to just before the next plan instead of waiting for it.
class SteppedClock : public Clock {
public:
    QDateTime now() const override {
        return QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch() + m_offsetMs);
    }
    void jumpTo(const QDateTime& t) {
        m_offsetMs = t.toMSecsSinceEpoch() - QDateTime::currentMSecsSinceEpoch();
    }

private:
    qint64 m_offsetMs = 0;
};

const QString kMusic = QStringLiteral("/music/bell.mp3");
const QDate kWednesday(2024, 5, 1);

StoredPlan plan(PlanKind kind, const QString& name, const QString& playDate, const QString& begin,
                Status status = Status::Enabled) {
    const QTime start = QTime::fromString(begin, QStringLiteral("HH:mm:ss"));
    return {kind,   name,  playDate, begin, start.addSecs(30).toString(QStringLiteral("HH:mm:ss")),
            kMusic, status};
}

} // namespace

class TestEngine : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TempDataFolder> m_data;
    std::unique_ptr<FakePrompter> m_prompter;
    FakeAudioOutput m_audio;
    FakePower m_power;

private slots:
    void initTestCase() { UseTimeZone("UTC"); }
    void init() {
        m_data = std::make_unique<TempDataFolder>();
        m_prompter = std::make_unique<FakePrompter>();
        m_audio = FakeAudioOutput();
        m_audio.lengths.insert(kMusic, 1000);
    }
    void cleanup() {
        m_prompter.reset();
        m_data.reset();
    }

    // Plans of every kind over one Wednesday and the holiday after it, through the engine's
    // own timers: each plan that is due plays once and is logged; a disabled plan, a weekly plan
    // of another weekday and a daily plan on a holiday never sound.
    void dayOfPlans() {
        QVERIFY(OpenDatabase());
        const qint64 once =
            StorePlan(plan(PlanKind::Once, QStringLiteral("升旗"), kWednesday.toString(Qt::ISODate),
                           QStringLiteral("07:00:00"), Status::Waiting));
        StorePlan(plan(PlanKind::Day, QStringLiteral("早操"), QStringLiteral("每天"),
                       QStringLiteral("08:00:00")));
        StorePlan(plan(PlanKind::Day, QStringLiteral("停用"), QStringLiteral("每天"),
                       QStringLiteral("08:00:01"), Status::Disabled));
        StorePlan(plan(PlanKind::Week, QStringLiteral("周三"), WeekdaysText(WeekdayBit(3)),
                       QStringLiteral("10:00:00")));
        StorePlan(plan(PlanKind::Week, QStringLiteral("周四"), WeekdaysText(WeekdayBit(4)),
                       QStringLiteral("10:00:01")));
        StorePlan(plan(PlanKind::Month, QStringLiteral("月会"), MonthDayText(1),
                       QStringLiteral("11:00:00")));
        StoreHoliday(QStringLiteral("假日"), Status::Enabled, QStringLiteral("2024-05-02"),
                     QStringLiteral("2024-05-02"));
        CloseAllDatabases();

        SteppedClock clock;
        clock.jumpTo(QDateTime(kWednesday, QTime(6, 59, 58)));
        Engine engine(clock, m_audio, m_power, TestDb(), *m_prompter);
        m_prompter->follow(engine.messageCenter());
        QCOMPARE(engine.Load(), QStringList());
        PlanLists& lists = engine.lists();
        QCOMPARE(lists.day.RowCount(), 2);
        QCOMPARE(lists.holiday.RowCount(), 1);
        QCOMPARE(QueueRows(lists.playing), QStringList{QStringLiteral("一次/升旗/等待播放")});
        engine.Start();
        auto* countDown = engine.findChild<QTimer*>(QStringLiteral("tmrMusicPlayTime"));
        QVERIFY(countDown);

        // Each window: jump to two seconds before the plan, see it play and end.
        const struct {
            QDate day;
            QTime before;
            int logged;
        } windows[] = {{kWednesday, QTime(6, 59, 58), 1},
                       {kWednesday, QTime(7, 59, 58), 2},
                       {kWednesday, QTime(9, 59, 58), 3},
                       {kWednesday, QTime(10, 59, 58), 4},
                       {kWednesday.addDays(1), QTime(7, 59, 58), 4}};
        for (const auto& w : windows) {
            clock.jumpTo(QDateTime(w.day, w.before));
            if (LogEntries().size() < w.logged)
                QTRY_VERIFY_WITH_TIMEOUT(countDown->isActive(), 5000);
            QTRY_COMPARE_WITH_TIMEOUT(LogEntries().size(), w.logged, 6000);
            // Two more seconds: past every start second of the window.
            QTest::qWait(2500);
            QCOMPARE(LogEntries().size(), w.logged);
            QCOMPARE(lists.playing.RowCount(), 0);
            QVERIFY(!countDown->isActive());
        }
        QCOMPARE(LogEntries(),
                 (QStringList{QStringLiteral("升旗=成功完成"), QStringLiteral("早操=成功完成"),
                              QStringLiteral("周三=成功完成"), QStringLiteral("月会=成功完成")}));
        QCOMPARE(StoredStatus(once), Status::Done);
        QCOMPARE(m_audio.calls.count(QStringLiteral("play")), 4);
        // The log list shows the day's rows after each plan's end.
        QCOMPARE(engine.runLog().caption(), kLogCaptionToday);
        QVERIFY(m_prompter->all().isEmpty());
    }

    // The scheduler tick fired just before a second: with a clock that sleeps it evaluates the
    // second on its boundary; with one that does not, it leaves the second to a tick just after
    // the boundary. Either way the plan of 08:00:01 is queued with the clock at or past 08:00:01,
    // and the timer is armed for just before the next second.
    void tickBeforeTheSecond_data() {
        QTest::addColumn<int>("firstMs"); // the clock at the first tick, after 08:00:00
        QTest::addColumn<bool>("sleepMoves");
        QTest::addColumn<int>("firstInterval");
        QTest::addColumn<int>("secondMs"); // the clock at a second tick (0: none)
        QTest::addColumn<int>("secondInterval");
        QTest::newRow("sleeps to the second") << 998 << true << 998 << 0 << 0;
        QTest::newRow("cannot sleep") << 999 << false << 1 + Scheduler::kBoundaryMarginMs
                                      << 1000 + Scheduler::kBoundaryMarginMs << 995;
        QTest::newRow("late") << 1005 << false << 993 << 0 << 0;
    }
    void tickBeforeTheSecond() {
        QFETCH(int, firstMs);
        QFETCH(bool, sleepMoves);
        QFETCH(int, firstInterval);
        QFETCH(int, secondMs);
        QFETCH(int, secondInterval);
        QVERIFY(OpenDatabase());
        StorePlan(plan(PlanKind::Day, QStringLiteral("早操"), QStringLiteral("每天"),
                       QStringLiteral("08:00:01")));
        CloseAllDatabases();
        const QDateTime second(kWednesday, QTime(8, 0, 1));
        FakeClock clock(QDateTime(kWednesday, QTime(8, 0, 0)));
        clock.setSleepMoves(sleepMoves);
        Engine engine(clock, m_audio, m_power, TestDb(), *m_prompter);
        m_prompter->follow(engine.messageCenter());
        QCOMPARE(engine.Load(), QStringList());
        auto* tick = engine.findChild<QTimer*>(QStringLiteral("tmrCheckPlan"));
        QVERIFY(tick);
        QList<QDateTime> queuedAt;
        connect(&engine.lists().playing, &QAbstractItemModel::rowsInserted, this,
                [&] { queuedAt << clock.now(); });
        engine.tmrCheckPlanTimer(); // 08:00:00 evaluated

        clock.set(QDateTime(kWednesday, QTime(8, 0, 0)).addMSecs(firstMs));
        engine.tmrCheckPlanTimer();
        QCOMPARE(tick->interval(), firstInterval);
        if (secondMs > 0) {
            QCOMPARE(queuedAt.size(), 0);
            clock.set(QDateTime(kWednesday, QTime(8, 0, 0)).addMSecs(secondMs));
            engine.tmrCheckPlanTimer();
            QCOMPARE(tick->interval(), secondInterval);
        }
        QCOMPARE(queuedAt.size(), 1);
        QVERIFY2(queuedAt.first() >= second,
                 qPrintable(queuedAt.first().toString(Qt::ISODateWithMs)));
        QCOMPARE(engine.scheduler().LastEvaluatedSecond(), second.toSecsSinceEpoch());
    }

    // With the real clock and the engine's own timer: the tick fires before a second and sleeps
    // to it, a plan is queued by the evaluation of its second only once that second has begun,
    // and no second is evaluated twice.
    void onTheSecondWithTheRealClock() {
        class RecordingClock : public SystemClock {
        public:
            void sleepUntil(qint64 msecsSinceEpoch, int maxMs) override {
                if (QDateTime::currentMSecsSinceEpoch() < msecsSinceEpoch)
                    sleptTo << msecsSinceEpoch;
                SystemClock::sleepUntil(msecsSinceEpoch, maxMs);
            }
            QList<qint64> sleptTo; // instants still ahead when the sleep was asked for
        };
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime first = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(),
                                                            now.time().second()))
                                    .addSecs(2);
        constexpr int kPlans = 3;
        if (first.addSecs(20).date() != now.date()) // the longest the ticks are watched
            QSKIP("too close to midnight");
        QVERIFY(OpenDatabase());
        QList<qint64> due; // the start of each plan's second, in order
        for (int i = 0; i < kPlans; ++i) {
            const QDateTime start = first.addSecs(i);
            StorePlan(plan(PlanKind::Day, QStringLiteral("铃%1").arg(i), QStringLiteral("每天"),
                           start.time().toString(QStringLiteral("HH:mm:ss"))));
            due << start.toMSecsSinceEpoch();
        }
        CloseAllDatabases();

        RecordingClock clock;
        Engine engine(clock, m_audio, m_power, TestDb(), *m_prompter);
        m_prompter->follow(engine.messageCenter());
        QCOMPARE(engine.Load(), QStringList());
        // Each plan is queued in its own second, so the rows come in the plans' order.
        // A plain event loop: QTest's waits sleep between their rounds, which makes timers late.
        QEventLoop loop;
        QList<qint64> queuedAt;
        // Done when every plan is queued and a tick has woken ahead of its second; a loaded
        // machine may make a few ticks in a row late, so more seconds are watched then.
        const auto quitWhenSeen = [&] {
            if (queuedAt.size() == kPlans && !clock.sleptTo.isEmpty())
                loop.quit();
        };
        connect(&engine.lists().playing, &QAbstractItemModel::rowsInserted, this, [&] {
            queuedAt << QDateTime::currentMSecsSinceEpoch();
            quitWhenSeen();
        });
        QList<qint64> evaluated;
        connect(&engine.scheduler(), &Scheduler::evaluated, this, [&](qint64 second) {
            evaluated << second;
            quitWhenSeen();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        engine.Start();
        loop.exec();
        QCOMPARE(queuedAt.size(), kPlans);

        for (int i = 0; i < kPlans; ++i) {
            QVERIFY2(
                queuedAt[i] >= due[i],
                qPrintable(
                    QStringLiteral("plan %1 queued %2 ms early").arg(i).arg(due[i] - queuedAt[i])));
        }
        for (qsizetype i = 1; i < evaluated.size(); ++i)
            QVERIFY2(evaluated[i] > evaluated[i - 1], "a second evaluated twice");
        QVERIFY(!clock.sleptTo.isEmpty());
        for (qint64 instant : std::as_const(clock.sleptTo))
            QCOMPARE(instant % 1000, 0); // always to a second boundary
    }

    // A one-time plan cut by the end of the program while it played (the run record names it;
    // destroying the engine leaves what a kill leaves) is recorded "播放失败" at the next start
    // before any timer fires. It never sounds again, also when the playing tick comes before
    // the first scheduler tick, and its occurrence has that one row.
    void cutWhilePlaying_data() {
        QTest::addColumn<QTime>("restart");
        QTest::newRow("restarted before its end") << QTime(8, 0, 10);
        QTest::newRow("restarted after its end") << QTime(8, 0, 40);
    }
    void cutWhilePlaying() {
        QFETCH(QTime, restart);
        QVERIFY(OpenDatabase());
        const qint64 id =
            StorePlan(plan(PlanKind::Once, QStringLiteral("升旗"), kWednesday.toString(Qt::ISODate),
                           QStringLiteral("08:00:00")));
        CloseAllDatabases();
        m_audio.lengths.insert(kMusic, 20000);
        SteppedClock clock;
        clock.jumpTo(QDateTime(kWednesday, QTime(7, 59, 59)));
        {
            Engine first(clock, m_audio, m_power, TestDb(), *m_prompter);
            m_prompter->follow(first.messageCenter());
            QCOMPARE(first.Load(), QStringList());
            first.Start();
            QTRY_COMPARE_WITH_TIMEOUT(QueueRows(first.lists().playing),
                                      QStringList{QStringLiteral("一次/升旗/正在播放")}, 5000);
        }
        QVERIFY(LogEntries().isEmpty());

        clock.jumpTo(QDateTime(kWednesday, restart));
        m_audio.calls.clear();
        Engine second(clock, m_audio, m_power, TestDb(), *m_prompter);
        m_prompter->follow(second.messageCenter());
        QCOMPARE(second.Load(), QStringList());
        second.Start();
        QCOMPARE(LogEntries(), QStringList{QStringLiteral("升旗=播放失败")});
        QCOMPARE(second.lists().playing.RowCount(), 0);
        // A coarse playing timer may fire before the precise scheduler timer.
        auto* playing = second.findChild<QTimer*>(QStringLiteral("tmrCheckPlaying"));
        QVERIFY(playing);
        QVERIFY(QMetaObject::invokeMethod(playing, "timeout"));
        QTest::qWait(1500);
        QCOMPARE(LogEntries(), QStringList{QStringLiteral("升旗=播放失败")});
        QCOMPARE(StoredStatus(id), Status::Failed);
        QCOMPARE(m_audio.calls.filter(QStringLiteral("open:")), QStringList());
        QVERIFY2(m_prompter->all().isEmpty(), qPrintable(m_prompter->all().join('\n')));
    }

    // The clock stepped ten minutes forward (two daily plans passed over are logged "错过播放")
    // and back: when their seconds come round again they do not play, and no second row is
    // written for either occurrence.
    void clockSteppedForwardAndBack() {
        QVERIFY(OpenDatabase());
        StorePlan(plan(PlanKind::Day, QStringLiteral("第一节"), QStringLiteral("每天"),
                       QStringLiteral("08:00:03")));
        StorePlan(plan(PlanKind::Day, QStringLiteral("第二节"), QStringLiteral("每天"),
                       QStringLiteral("08:00:04")));
        CloseAllDatabases();
        SteppedClock clock;
        clock.jumpTo(QDateTime(kWednesday, QTime(8, 0, 0)));
        Engine engine(clock, m_audio, m_power, TestDb(), *m_prompter);
        m_prompter->follow(engine.messageCenter());
        QCOMPARE(engine.Load(), QStringList());
        engine.Start();
        QTest::qWait(1200);
        const QStringList missed{QStringLiteral("第一节=错过播放"),
                                 QStringLiteral("第二节=错过播放")};
        clock.jumpTo(QDateTime(kWednesday, QTime(8, 10, 0)));
        QTRY_COMPARE_WITH_TIMEOUT(LogEntries(), missed, 3000);
        clock.jumpTo(QDateTime(kWednesday, QTime(8, 0, 1)));
        QTRY_VERIFY_WITH_TIMEOUT(clock.now().time() > QTime(8, 0, 6), 8000);
        QTest::qWait(500);
        QCOMPARE(LogEntries(), missed);
        QCOMPARE(m_audio.calls.filter(QStringLiteral("open:")), QStringList());
        QCOMPARE(engine.lists().playing.RowCount(), 0);
        QVERIFY2(m_prompter->all().isEmpty(), qPrintable(m_prompter->all().join('\n')));
    }

    // The commands name what they act on: a queue entry by its id, a plan by its kind and id,
    // a log command by name. What is no longer there is refused and nothing happens.
    void commandsByIdentity() {
        QVERIFY(OpenDatabase());
        const qint64 id = StorePlan(
            plan(PlanKind::Day, QStringLiteral("早操"), QStringLiteral("每天"), "08:00:00"));
        CloseAllDatabases();
        m_audio.lengths.insert(QStringLiteral("/music/other.mp3"), 5000);
        FakeClock clock(QDateTime(kWednesday, QTime(7, 0, 0)));
        Engine engine(clock, m_audio, m_power, TestDb(), *m_prompter);
        m_prompter->follow(engine.messageCenter());
        QCOMPARE(engine.Load(), QStringList());
        PlanLists& lists = engine.lists();

        QVERIFY(engine.scheduler().AddToPlayingQueue(lists.day.At(0)));
        const quint64 entry = lists.playing.At(0).entryId;
        QVERIFY(!engine.StopQueueEntry(entry + 1));
        QCOMPARE(lists.playing.RowCount(), 1);
        QVERIFY(engine.StopQueueEntry(entry));
        QCOMPARE(lists.playing.RowCount(), 0);
        QCOMPARE(LogEntries(), QStringList{QStringLiteral("早操=用户终止播放")});
        QVERIFY(!engine.StopQueueEntry(entry));

        QVERIFY(!engine.AuditionPlan(PlanKind::Week, id)); // the id is a daily plan's
        QVERIFY(!engine.AuditionPlan(PlanKind::Day, id + 1));
        QCOMPARE(m_audio.calls.filter(QStringLiteral("open:")), QStringList());
        QVERIFY(engine.AuditionPlan(PlanKind::Day, id));
        QCOMPARE(m_audio.opened, kMusic);
        QCOMPARE(LogEntries().size(), 1); // an audition is not logged

        engine.RunLogCommand(RunLog::Command::ShowAll);
        QCOMPARE(engine.runLog().caption(), kLogCaptionAll);
        QCOMPARE(lists.log.RowCount(), 1);
        engine.RunLogCommand(RunLog::Command::DeleteAll);
        QCOMPARE(lists.log.RowCount(), 0);
        QVERIFY(LogEntries().isEmpty());
        engine.RunLogCommand(RunLog::Command::ShowToday);
        QCOMPARE(engine.runLog().caption(), kLogCaptionToday);
        QVERIFY2(m_prompter->all().isEmpty(), qPrintable(m_prompter->all().join('\n')));
    }

    // Every load error comes back in the one list; nothing is shown by the engine itself.
    void loadErrorsCollected() {
        QFile damaged(m_data->path() + QStringLiteral("/Data.dll"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(4096, 'x'));
        damaged.close();
        // Private already, so that the only message is the failed open.
        QVERIFY(damaged.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        SteppedClock clock;
        Engine engine(clock, m_audio, m_power, TestDb(), *m_prompter);
        m_prompter->follow(engine.messageCenter());
        const QStringList errors = engine.Load();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(QStringLiteral("not a database")) ||
                     errors[0].contains(QStringLiteral("encrypted")),
                 qPrintable(errors[0]));
        QVERIFY(m_prompter->all().isEmpty());
        QCOMPARE(engine.lists().day.RowCount(), 0);
    }

    // The volume of the last run is applied at construction; a bar's change is written once it
    // rests, and at the latest when the engine ends.
    void volumeKeptAcrossRuns() {
        QVERIFY(IniWriteString(QStringLiteral("Audio"), QStringLiteral("Volume"),
                               QString::number(0x40008000u), kConfigFileName));
        SteppedClock clock;
        {
            Engine engine(clock, m_audio, m_power, TestDb(), *m_prompter);
            m_prompter->follow(engine.messageCenter());
            QCOMPARE(m_audio.volume(), 0x40008000u);
            QCOMPARE(engine.GetVolume().left, 128);
            engine.trckbrRightChange(255);
            QTRY_COMPARE(IniReadString(QStringLiteral("Audio"), QStringLiteral("Volume"), QString(),
                                       kConfigFileName),
                         QString::number(0xFF008000u));
            engine.trckbrLeftChange(0);
        }
        QCOMPARE(IniReadString(QStringLiteral("Audio"), QStringLiteral("Volume"), QString(),
                               kConfigFileName),
                 QString::number(0xFF000000u));
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_Engine.moc"
