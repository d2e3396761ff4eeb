#include "FakeAudioOutput.h"
#include "FakeClock.h"
#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "TestReporter.h"
#include "core/model/RunLog.h"
#include "core/model/StoredText.h"
#include "core/playback/Player.h"
#include "core/schedule/Scheduler.h"

#include <QSignalSpy>
#include <QTimer>

namespace {

const QString kShort = QStringLiteral("/m/short 90s.mp3"); // 90.5 s
const QString kLong = QStringLiteral("/m/long.mp3");       // 10 min
const QString kOther = QStringLiteral("/m/other.mp3");     // 30 s
const QString kMissing = QStringLiteral("/m/missing.mp3"); // cannot be opened

} // namespace

Q_DECLARE_METATYPE(PlanKind)

class TestPlayer : public QObject {
    Q_OBJECT

    // Everything one test needs; the player starts idle with an empty queue at 08:00:00.100.
    struct Rig {
        TempDataFolder data;
        FakePrompter prompter;
        PlanLists lists{TestDb()};
        FakeClock clock{QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0, 100))};
        TestReporter messages{clock, prompter};
        FakeAudioOutput audio;
        RunLog runLog{lists, clock, messages.reporter};
        Player player{lists, audio, clock, runLog, messages.reporter};
        Scheduler scheduler{lists, clock, messages.reporter}; // only to append queue rows

        Rig() { audio.lengths = {{kShort, 90500}, {kLong, 600000}, {kOther, 30000}}; }
        // Stores a plan, and appends it to the queue as the scheduler does.
        qint64 queue(PlanKind kind, const QString& name, const QString& begin, const QString& end,
                     const QString& music) {
            StoredPlan p{
                kind,
                name,
                kind == PlanKind::Once ? QStringLiteral("2024-05-01") : QStringLiteral("每天"),
                begin,
                end,
                music};
            if (kind == PlanKind::Once)
                p.status = Status::Waiting;
            const qint64 id = StorePlan(p);
            PlanTable& list = lists.ForKind(kind);
            GetPlanList(list, kind);
            const int row = list.RowOfId(id);
            if (row >= 0)
                scheduler.AddToPlayingQueue(list.At(row));
            return id;
        }
        // The entry id of a queue row.
        quint64 entry(int row) const { return lists.playing.At(row).entryId; }
        // One count-down second.
        void second() {
            clock.advance(1000);
            player.tmrMusicPlayTimeTimer();
        }
        // One second of playing ticks (the count-down off, as while paused or stopped).
        void tickSecond() {
            for (int i = 0; i < 3; ++i) {
                clock.advance(333);
                player.tmrCheckPlayingTimer();
            }
            clock.advance(1);
        }
        // Count-down seconds until the queue has fewer rows than now; the number taken.
        int secondsUntilEnd(int limit = 2000) {
            const int rows = lists.playing.RowCount();
            for (int n = 1; n <= limit; ++n) {
                second();
                if (lists.playing.RowCount() < rows)
                    return n;
            }
            return -1;
        }
        void expectIdle() const {
            QCOMPARE(player.remainingPlanText(), kZeroTime);
            QCOMPARE(player.allTimeText(), kZeroTime);
            QCOMPARE(player.remainingTimeText(), kZeroTime);
            QVERIFY(!player.playEnabled() && !player.pauseEnabled() && !player.stopEnabled());
            QVERIFY(!player.countDownActive());
            QVERIFY(!audio.isOpen());
        }
    };

private slots:
    void millisecondToHHMMSS_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        QTest::newRow("fraction dropped") << qint64(3723999) << "01:02:03";
        QTest::newRow("just under a minute") << qint64(59999) << "00:00:59";
        QTest::newRow("last second of a day") << qint64(86399000) << "23:59:59";
        QTest::newRow("hundred hours") << qint64(360000000) << "100:00:00";
        QTest::newRow("negative") << qint64(-1) << "00:00:00";
    }
    void millisecondToHHMMSS() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(Player::MillisecondToHHMMSS(ms), text);
    }

    void emptyQueueDoesNothing() {
        Rig r;
        QSignalSpy changes(&r.player, &Player::stateChanged);
        r.player.tmrCheckPlayingTimer();
        r.player.tmrMusicPlayTimeTimer();
        r.expectIdle();
        QVERIFY(r.audio.calls.isEmpty());
        QCOMPARE(changes.size(), 0);
    }

    // A plan ends when its counted-down music runs out or when its end time comes, whichever
    // is first; the end is logged "成功完成", a one-time plan stores it, the player goes idle.
    void planEnds_data() {
        QTest::addColumn<PlanKind>("kind");
        QTest::addColumn<QString>("music");
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("seconds");
        // 90.5 s of music counts down to 00:00:00 after 90 s and ends at the next tick.
        QTest::newRow("music runs out") << PlanKind::Day << kShort << "08:10:00" << 91;
        QTest::newRow("end time comes") << PlanKind::Day << kLong << "08:02:00" << 120;
        QTest::newRow("one-time plan") << PlanKind::Once << kShort << "08:10:00" << 91;
    }
    void planEnds() {
        QFETCH(PlanKind, kind);
        QFETCH(QString, music);
        QFETCH(QString, end);
        QFETCH(int, seconds);
        Rig r;
        QSignalSpy changes(&r.player, &Player::stateChanged);
        const qint64 id =
            r.queue(kind, QStringLiteral("bell"), QStringLiteral("08:00:00"), end, music);
        r.player.tmrCheckPlayingTimer();
        QCOMPARE(QueueRows(r.lists.playing),
                 QStringList{KindText(kind).left(2) + "/bell/正在播放"});
        QCOMPARE(r.audio.opened, music);
        QCOMPARE(r.player.remainingPlanText(), end);
        QCOMPARE(r.player.allTimeText(), Player::MillisecondToHHMMSS(r.audio.lengthMs()));
        QCOMPARE(r.player.remainingTimeText(), r.player.allTimeText());
        QVERIFY(!r.player.playEnabled() && r.player.pauseEnabled() && r.player.stopEnabled());
        QVERIFY(r.player.countDownActive());
        QVERIFY(changes.size() >= 1);

        QCOMPARE(r.secondsUntilEnd(), seconds);

        r.expectIdle();
        QCOMPARE(r.lists.playing.RowCount(), 0);
        QCOMPARE(LogEntries(), QStringList{"bell=成功完成"});
        QCOMPARE(r.runLog.caption(), kLogCaptionToday);
        QCOMPARE(r.lists.log.RowCount(), 1);
        if (kind == PlanKind::Once) {
            QCOMPARE(StoredStatus(id), Status::Done);
            QCOMPARE(r.lists.once.At(0).status, Status::Done);
        }
        QVERIFY(r.prompter.all().isEmpty());
    }

    // Two plans due together: the second waits, starts at the next playing tick after the first
    // ends, and the log view returns to today after each end.
    void queueMovesOn() {
        Rig r;
        r.queue(PlanKind::Day, "A", "08:00:00", "08:00:30", kLong);
        r.queue(PlanKind::Week, "B", "08:00:00", "08:20:00", kShort);
        r.player.tmrCheckPlayingTimer();
        QCOMPARE(QueueRows(r.lists.playing), (QStringList{"每天/A/正在播放", "每周/B/等待播放"}));
        r.runLog.Run(RunLog::Command::ShowAll);
        QVERIFY(r.secondsUntilEnd() > 0);
        QCOMPARE(r.runLog.caption(), kLogCaptionToday);
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"每周/B/等待播放"});
        r.player.tmrCheckPlayingTimer();
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"每周/B/正在播放"});
        QCOMPARE(r.audio.opened, kShort);
        QCOMPARE(r.secondsUntilEnd(), 91);
        QCOMPARE(LogEntries(), (QStringList{"A=成功完成", "B=成功完成"}));
    }

    // A head row whose end has passed (its due day's end time; a restored one-time plan's play
    // date) is not started: it is logged "错过播放" (stored too for a one-time plan), nothing
    // sounds, no box opens, and the next row starts in the same tick. One whose span is still
    // open plays.
    void endPassedInQueue_data() {
        QTest::addColumn<PlanKind>("kind");
        QTest::addColumn<QString>("dueDate"); // one-time: the play date, restored from tb_Plan
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("missed");
        const PlanKind d = PlanKind::Day, o = PlanKind::Once;
        QTest::newRow("waited past its end") << d << "2024-05-01"
                                             << "07:59:00" << true;
        QTest::newRow("end is now") << d << "2024-05-01"
                                    << "08:00:00" << true;
        QTest::newRow("due yesterday, end passed") << d << "2024-04-30"
                                                   << "23:59:59" << true;
        QTest::newRow("span open") << d << "2024-05-01"
                                   << "08:00:01" << false;
        QTest::newRow("restored from an earlier day") << o << "2024-04-30"
                                                      << "09:00:00" << true;
        QTest::newRow("restored today, end passed") << o << "2024-05-01"
                                                    << "07:59:59" << true;
        QTest::newRow("restored today, span open") << o << "2024-05-01"
                                                   << "08:30:00" << false;
    }
    void endPassedInQueue() {
        QFETCH(PlanKind, kind);
        QFETCH(QString, dueDate);
        QFETCH(QString, end);
        QFETCH(bool, missed);
        Rig r;
        qint64 id = 0;
        if (kind == PlanKind::Once) {
            StoredPlan p{kind, "late", dueDate, "07:00:00", end, kShort};
            p.status = Status::Playing; // as left by a program that died while it played
            id = StorePlan(p);
            QVERIFY(GetOncePlayingList(r.lists.playing));
        } else {
            Plan late;
            late.id = 1;
            late.kind = kind;
            late.status = Status::Enabled;
            late.name = QStringLiteral("late");
            late.begin = QTime(7, 0);
            late.end = QTime::fromString(end, "HH:mm:ss");
            late.music = kShort;
            r.scheduler.AddToPlayingQueue(late, QDate::fromString(dueDate, "yyyy-MM-dd"));
        }
        r.queue(PlanKind::Week, "next", "08:00:00", "08:20:00", kOther);
        r.player.tmrCheckPlayingTimer();
        if (missed) {
            QCOMPARE(QueueRows(r.lists.playing), QStringList{"每周/next/正在播放"});
            QCOMPARE(r.audio.opened, kOther);
            QVERIFY(!r.audio.calls.contains("open:" + kShort));
            QCOMPARE(LogEntries(), QStringList{"late=错过播放"});
            QCOMPARE(r.lists.log.RowCount(), 1);
            if (kind == PlanKind::Once)
                QCOMPARE(StoredStatus(id), Status::Missed);
        } else {
            QCOMPARE(
                QueueRows(r.lists.playing),
                (QStringList{KindText(kind).left(2) + "/late/正在播放", "每周/next/等待播放"}));
            QCOMPARE(r.audio.opened, kShort);
            QVERIFY(LogEntries().isEmpty());
        }
        QVERIFY(r.prompter.all().isEmpty());
    }

    // Pause freezes the count-down and the end test; play resumes where it stopped; a plan
    // paused past its end time ends at the first second after the resume.
    void pauseAndResume() {
        Rig r;
        r.queue(PlanKind::Day, "A", "08:00:00", "08:00:10", kLong);
        r.player.tmrCheckPlayingTimer();
        for (int i = 0; i < 3; ++i)
            r.second();
        QCOMPARE(r.player.remainingTimeText(), QStringLiteral("00:09:57"));

        r.player.btnPlayClick(2);
        QVERIFY(r.audio.isPaused());
        QVERIFY(!r.player.countDownActive());
        QVERIFY(r.player.playEnabled() && !r.player.pauseEnabled() && !r.player.stopEnabled());
        for (int i = 0; i < 60; ++i)
            r.second(); // late count-down events while paused change nothing
        QCOMPARE(r.player.remainingTimeText(), QStringLiteral("00:09:57"));
        QCOMPARE(r.lists.playing.RowCount(), 1);

        r.audio.calls.clear();
        r.player.btnPlayClick(1);
        QCOMPARE(r.audio.calls, (QStringList{"resume", "play"}));
        QVERIFY(!r.audio.isPaused());
        QCOMPARE(r.player.remainingTimeText(), QStringLiteral("00:09:57"));
        QVERIFY(r.player.countDownActive());
        QVERIFY(!r.player.playEnabled() && r.player.pauseEnabled() && r.player.stopEnabled());
        QCOMPARE(r.secondsUntilEnd(), 1);
        QCOMPARE(LogEntries(), QStringList{"A=成功完成"});
    }

    // A plan stopped or paused by the buttons is silent at once but keeps the head until its end
    // time; then it ends as "用户终止播放" (log, and tb_Plan for a one-time plan) and the row
    // behind it starts. Nothing happens before that second.
    void heldPlanEndsAtEndTime_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<PlanKind>("kind");
        QTest::newRow("stop, daily") << 3 << PlanKind::Day;
        QTest::newRow("stop, one-time") << 3 << PlanKind::Once;
        QTest::newRow("pause, daily") << 2 << PlanKind::Day;
        QTest::newRow("pause, one-time") << 2 << PlanKind::Once;
        QTest::newRow("pause, then stop") << 23 << PlanKind::Day;
    }
    void heldPlanEndsAtEndTime() {
        QFETCH(int, button);
        QFETCH(PlanKind, kind);
        Rig r;
        const qint64 id = r.queue(kind, "A", "08:00:00", "08:00:20", kLong);
        r.queue(PlanKind::Day, "B", "08:00:00", "08:10:00", kShort);
        r.player.tmrCheckPlayingTimer();
        r.second();
        for (const QChar c : QString::number(button))
            r.player.btnPlayClick(c.digitValue());
        QVERIFY(!r.player.countDownActive());
        QVERIFY(button == 2 ? r.audio.isPaused() : !r.audio.isOpen());
        QVERIFY(r.player.planHeld());

        r.clock.set(QDateTime(QDate(2024, 5, 1), QTime(8, 0, 19, 500)));
        r.player.tmrCheckPlayingTimer();
        const QStringList held{KindText(kind).left(2) + QStringLiteral("/A/正在播放"),
                               QStringLiteral("每天/B/等待播放")};
        QCOMPARE(QueueRows(r.lists.playing), held);
        QVERIFY(LogEntries().isEmpty());

        r.tickSecond(); // 08:00:20.5
        QCOMPARE(LogEntries(), QStringList{"A=用户终止播放"});
        if (kind == PlanKind::Once)
            QCOMPARE(StoredStatus(id), Status::UserStopped);
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"每天/B/正在播放"});
        QCOMPARE(r.audio.opened, kShort);
        QVERIFY(r.player.countDownActive());
        QVERIFY(!r.player.planHeld());
        QVERIFY(r.messages.texts().isEmpty());
    }

    // After the pause or stop button the player says what holds the queue and until when; the
    // stored row keeps "正在播放". Stopped, the panel keeps the end time and the music's length
    // and counts down to the end time; paused, it keeps the music's remaining time. The playing
    // tick runs on the real event loop against the fake clock.
    void heldDisplay_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QString>("remainingLater");
        QTest::newRow("stop") << 3 << "已停止"
                              << "00:18:59"
                              << "00:18:49";
        QTest::newRow("pause") << 2 << "已暂停"
                               << "00:09:59"
                               << "00:09:59";
    }
    void heldDisplay() {
        QFETCH(int, button);
        QFETCH(QString, status);
        QFETCH(QString, remaining);
        QFETCH(QString, remainingLater);
        Rig r;
        r.queue(PlanKind::Day, "A", "08:00:00", "08:19:00", kLong);
        r.queue(PlanKind::Day, "B", "08:00:00", "08:30:00", kShort);
        QTimer playingTick;
        connect(&playingTick, &QTimer::timeout, &r.player, &Player::tmrCheckPlayingTimer);
        playingTick.start(10);
        QTRY_VERIFY(r.player.countDownActive());
        r.second(); // 08:00:01.1
        QSignalSpy changes(&r.player, &Player::stateChanged);
        r.player.btnPlayClick(button);

        QCOMPARE(r.player.heldStatusText(), status);
        QCOMPARE(r.player.holdNoteText(),
                 status + QStringLiteral("，计划结束时间 08:19:00 后播放下一个"));
        QCOMPARE(r.player.holdUntil(), QDateTime(QDate(2024, 5, 1), QTime(8, 19, 0)));
        QCOMPARE(r.player.remainingPlanText(), QStringLiteral("08:19:00"));
        QCOMPARE(r.player.allTimeText(), QStringLiteral("00:10:00"));
        QCOMPARE(r.player.remainingTimeText(), remaining);
        QVERIFY(r.player.playEnabled() && !r.player.pauseEnabled() && !r.player.stopEnabled());
        QVERIFY(changes.size() >= 1);
        QCOMPARE(QueueRows(r.lists.playing), (QStringList{"每天/A/正在播放", "每天/B/等待播放"}));

        r.clock.advance(10000);
        QTRY_COMPARE(r.player.remainingTimeText(), remainingLater);
        QTest::qWait(50);
        QCOMPARE(r.player.remainingTimeText(), remainingLater);
        QVERIFY(LogEntries().isEmpty());

        // At the end time the hold ends as before and the next row starts.
        r.clock.set(QDateTime(QDate(2024, 5, 1), QTime(8, 19, 0, 200)));
        QTRY_COMPARE(QueueRows(r.lists.playing), QStringList{"每天/B/正在播放"});
        QCOMPARE(LogEntries(), QStringList{"A=用户终止播放"});
        QCOMPARE(r.player.heldStatusText(), QString());
        QCOMPARE(r.player.holdNoteText(), QString());
        QVERIFY(!r.player.holdUntil().isValid());
        QCOMPARE(r.player.remainingPlanText(), QStringLiteral("08:30:00"));
        QCOMPARE(r.player.allTimeText(), QStringLiteral("00:01:30"));
    }

    // The play button before the end time: paused music resumes where it was, stopped music
    // starts again from the top; either way the plan plays on and ends as usual.
    void heldResumedByPlay_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("remaining");
        QTest::newRow("pause") << 2 << QStringList{"resume", "play"} << "00:09:59";
        QTest::newRow("stop") << 3 << QStringList{"open:" + kLong, "play"} << "00:10:00";
    }
    void heldResumedByPlay() {
        QFETCH(int, button);
        QFETCH(QStringList, calls);
        QFETCH(QString, remaining);
        Rig r;
        r.queue(PlanKind::Day, "A", "08:00:00", "08:19:00", kLong);
        QTimer playingTick;
        connect(&playingTick, &QTimer::timeout, &r.player, &Player::tmrCheckPlayingTimer);
        playingTick.start(10);
        QTRY_VERIFY(r.player.countDownActive());
        r.second();
        r.player.btnPlayClick(button);
        r.clock.advance(5000);
        QTest::qWait(30);
        QVERIFY(r.player.planHeld());

        r.audio.calls.clear();
        r.player.btnPlayClick(1);
        QCOMPARE(r.audio.calls, calls);
        QVERIFY(!r.player.planHeld());
        QCOMPARE(r.player.heldStatusText(), QString());
        QVERIFY(r.player.countDownActive() && r.player.planActive());
        QVERIFY(!r.player.playEnabled() && r.player.pauseEnabled() && r.player.stopEnabled());
        QCOMPARE(r.player.remainingPlanText(), QStringLiteral("08:19:00"));
        QCOMPARE(r.player.remainingTimeText(), remaining);
        QCOMPARE(r.audio.opened, kLong);
        QVERIFY(!r.audio.isPaused());
        QVERIFY(r.secondsUntilEnd() > 0);
        QCOMPARE(LogEntries(), QStringList{"A=成功完成"});
    }

    // Resumed before its end time, a paused plan plays on and ends as usual, also when it is
    // paused again later; "停止所选计划" on a held plan ends it at once.
    void heldPlanResumedOrRemoved() {
        Rig r;
        r.queue(PlanKind::Day, "A", "08:00:00", "08:00:10", kLong);
        r.queue(PlanKind::Day, "B", "08:00:00", "08:10:00", kShort);
        r.player.tmrCheckPlayingTimer();
        r.player.btnPlayClick(2);
        r.tickSecond();
        r.player.btnPlayClick(1);
        QVERIFY(!r.player.planHeld());
        r.clock.advance(20000); // past A's end while playing: the count-down ends it
        r.player.tmrCheckPlayingTimer();
        QVERIFY(LogEntries().isEmpty());
        r.second();
        QCOMPARE(LogEntries(), QStringList{"A=成功完成"});

        r.player.tmrCheckPlayingTimer(); // B starts; stopped, then removed by the user
        r.player.btnPlayClick(3);
        QVERIFY(r.player.StopQueueEntry(r.entry(0)));
        QCOMPARE(LogEntries(), (QStringList{"A=成功完成", "B=用户终止播放"}));
        QVERIFY(!r.player.planHeld());
        r.clock.set(QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0)));
        r.player.tmrCheckPlayingTimer();
        QCOMPARE(LogEntries().size(), 2);
    }

    // "停止所选计划" on a waiting row leaves the music alone; on the playing row it stops it.
    // Either way the row leaves, the log says "用户终止播放" and a one-time plan stores it.
    void userStop_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<PlanKind>("kind");
        QTest::newRow("waiting daily") << 1 << PlanKind::Day;
        QTest::newRow("waiting one-time") << 1 << PlanKind::Once;
        QTest::newRow("playing daily") << 0 << PlanKind::Day;
        QTest::newRow("playing one-time") << 0 << PlanKind::Once;
    }
    void userStop() {
        QFETCH(int, row);
        QFETCH(PlanKind, kind);
        Rig r;
        const qint64 first = r.queue(kind, "first", "08:00:00", "08:05:00", kLong);
        const qint64 second = r.queue(kind, "second", "08:00:00", "08:05:00", kShort);
        r.player.tmrCheckPlayingTimer();
        r.second();
        const quint64 entry = r.entry(row), other = r.entry(1 - row);
        QVERIFY(!r.player.StopQueueEntry(0)); // no entry chosen: nothing
        QVERIFY(!r.player.StopQueueEntry(std::max(entry, other) + 1000));
        QCOMPARE(r.lists.playing.RowCount(), 2);
        QCOMPARE(r.player.remainingTimeText(), QStringLiteral("00:09:59"));

        const QString stopped = row == 0 ? QStringLiteral("first") : QStringLiteral("second");
        QVERIFY(r.player.StopQueueEntry(entry));
        QCOMPARE(r.lists.playing.RowCount(), 1);
        QCOMPARE(r.entry(0), other);
        QVERIFY(!r.player.StopQueueEntry(entry)); // gone: a second stop does nothing
        QCOMPARE(r.lists.playing.RowCount(), 1);
        QCOMPARE(LogEntries(), QStringList{stopped + "=用户终止播放"});
        if (row == 0) {
            r.expectIdle();
            QCOMPARE(r.lists.playing.At(0).plan.status, Status::Waiting);
        } else {
            QCOMPARE(r.audio.opened, kLong);
            QVERIFY(r.player.countDownActive());
            QCOMPARE(r.player.remainingTimeText(), QStringLiteral("00:09:59"));
        }
        if (kind == PlanKind::Once) {
            QCOMPARE(StoredStatus(row == 0 ? first : second), Status::UserStopped);
            QCOMPARE(StoredStatus(row == 0 ? second : first), Status::Waiting);
        }
        QVERIFY(r.prompter.all().isEmpty());
    }

    // Music that cannot be opened ends its plan as "播放失败" (log and, one-time, tb_Plan), is
    // reported once, and the next waiting plan starts in the same tick.
    void unopenableMusicFails_data() {
        QTest::addColumn<PlanKind>("kind");
        QTest::newRow("daily") << PlanKind::Day;
        QTest::newRow("one-time") << PlanKind::Once;
    }
    void unopenableMusicFails() {
        QFETCH(PlanKind, kind);
        Rig r;
        const qint64 id = r.queue(kind, "broken", "08:00:00", "08:05:00", kMissing);
        r.queue(PlanKind::Month, "next", "08:00:00", "08:05:00", kShort);
        r.player.tmrCheckPlayingTimer();
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"每月/next/正在播放"});
        QCOMPARE(r.audio.opened, kShort);
        QCOMPARE(LogEntries(), QStringList{"broken=播放失败"});
        QCOMPARE(r.lists.log.GetCell(4, 0), QStringLiteral("播放失败"));
        if (kind == PlanKind::Once)
            QCOMPARE(StoredStatus(id), Status::Failed);
        // Reported without a box, as the playing tick is a timed path.
        QVERIFY(r.prompter.boxes().isEmpty());
        QCOMPARE(r.messages.texts().size(), 1);
        QVERIFY(r.messages.texts().at(0).contains(QStringLiteral("broken")));
        r.player.tmrCheckPlayingTimer();
        r.second();
        QCOMPARE(r.messages.center.messages().at(0).count, 1);
        QCOMPARE(LogEntries().size(), 1);
    }

    // A lost device is reported once while it stays lost (found when a plan needs it); plans
    // meanwhile end "播放失败" without further messages; lost again after it came back, the
    // same message counts up.
    void deviceLossReportedOnce() {
        Rig r;
        auto count = [&r] {
            return r.messages.center.messages().isEmpty()
                       ? 0
                       : r.messages.center.messages().at(0).count;
        };
        r.audio.deviceOk = false;
        // With nothing queued or open the device rests and is not checked.
        r.player.tmrCheckPlayingTimer();
        QCOMPARE(count(), 0);
        r.queue(PlanKind::Day, "A", "08:00:00", "08:05:00", kShort);
        r.player.tmrCheckPlayingTimer();
        r.player.tmrCheckPlayingTimer();
        QCOMPARE(count(), 1);
        QCOMPARE(LogEntries(), QStringList{"A=播放失败"});
        r.expectIdle();

        r.audio.deviceOk = true;
        r.player.tmrCheckPlayingTimer();
        r.queue(PlanKind::Day, "B", "08:00:00", "08:05:00", kShort);
        r.player.tmrCheckPlayingTimer();
        QCOMPARE(r.audio.opened, kShort);
        QCOMPARE(count(), 1);

        r.audio.deviceOk = false;
        r.player.tmrCheckPlayingTimer();
        r.player.tmrCheckPlayingTimer();
        QCOMPARE(r.messages.texts().size(), 1);
        QCOMPARE(count(), 2);
        QVERIFY(r.prompter.boxes().isEmpty());
    }

    // With the log table gone, ending a plan (count-down or user stop) still removes the row,
    // stops the player and stores the one-time status. The failures are shown: as messages of
    // a timed path for the count-down, in boxes for a person's stop.
    void logFailureDoesNotStopTheEnd_data() {
        QTest::addColumn<bool>("userStop");
        QTest::newRow("count-down end") << false;
        QTest::newRow("user stop") << true;
    }
    void logFailureDoesNotStopTheEnd() {
        QFETCH(bool, userStop);
        Rig r;
        const qint64 id = r.queue(PlanKind::Once, "A", "08:00:00", "08:00:05", kLong);
        r.player.tmrCheckPlayingTimer();
        QVERIFY(ExecuteSQL(QStringLiteral("drop table tb_Log")));
        if (userStop)
            QVERIFY(r.player.StopQueueEntry(r.entry(0)));
        else
            QVERIFY(r.secondsUntilEnd() > 0);
        QCOMPARE(r.lists.playing.RowCount(), 0);
        r.expectIdle();
        QCOMPARE(StoredStatus(id), userStop ? Status::UserStopped : Status::Done);
        const QStringList boxes = r.prompter.boxes();
        const QStringList shown = userStop ? boxes : r.messages.texts();
        QCOMPARE(shown.size(), 2); // the insert and the listing
        QVERIFY(shown.at(0).contains(QStringLiteral("tb_Log")));
        QCOMPARE((userStop ? r.messages.texts() : boxes).size(), 0);
    }

    // "试听" with no plan playing plays the file to its end, counting down, and does not end a
    // head row left "正在播放" by the stop button; that plan's held display comes back.
    void auditionWithoutPlanPlaysToEnd() {
        Rig r;
        r.queue(PlanKind::Day, "A", "08:00:00", "08:05:00", kLong);
        r.player.tmrCheckPlayingTimer();
        r.player.btnPlayClick(3);

        r.player.AuditionMusic(kOther);
        QCOMPARE(r.audio.opened, kOther);
        QCOMPARE(r.player.remainingPlanText(), kZeroTime);
        QCOMPARE(r.player.allTimeText(), QStringLiteral("00:00:30"));
        QVERIFY(r.player.countDownActive() && r.player.stopEnabled());
        for (int i = 0; i < 30; ++i)
            r.second();
        QCOMPARE(r.player.remainingTimeText(), kZeroTime);
        QVERIFY(r.audio.isOpen());
        r.second();
        QVERIFY(!r.audio.isOpen() && !r.player.countDownActive());
        QCOMPARE(r.player.remainingPlanText(), QStringLiteral("08:05:00"));
        QCOMPARE(r.player.heldStatusText(), QStringLiteral("已停止"));
        QVERIFY(r.player.playEnabled() && !r.player.pauseEnabled());
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"每天/A/正在播放"});
        QVERIFY(LogEntries().isEmpty());
    }

    // "试听" while paused resumes the paused plan; the auditioned file is only named.
    void auditionWhilePausedResumes() {
        Rig r;
        r.queue(PlanKind::Day, "A", "08:00:00", "08:05:00", kLong);
        r.player.tmrCheckPlayingTimer();
        r.second();
        r.player.PausePlaying();
        r.audio.calls.clear();
        r.player.AuditionMusic(kOther);
        QCOMPARE(r.audio.calls, (QStringList{"resume", "play"}));
        QCOMPARE(r.audio.opened, kLong);
        QVERIFY(r.player.countDownActive());
        QCOMPARE(r.player.remainingTimeText(), QStringLiteral("00:09:59"));
        QCOMPARE(r.player.remainingPlanText(), QStringLiteral("08:05:00"));
    }

    // "试听" while a plan plays replaces its music; the plan still ends at its end time.
    void auditionReplacesPlanMusic() {
        Rig r;
        r.queue(PlanKind::Day, "A", "08:00:00", "08:00:10", kLong);
        r.player.tmrCheckPlayingTimer();
        r.player.AuditionMusic(kOther);
        QCOMPARE(r.audio.opened, kOther);
        QCOMPARE(r.player.remainingTimeText(), QStringLiteral("00:00:30"));
        QCOMPARE(r.secondsUntilEnd(), 10);
        QCOMPARE(LogEntries(), QStringList{"A=成功完成"});
    }

    // An audition file that cannot be opened is reported and leaves the player idle.
    void auditionFailureReported() {
        Rig r;
        r.player.AuditionMusic(kMissing);
        QCOMPARE(r.prompter.errors.size(), 1);
        r.expectIdle();
        QVERIFY(LogEntries().isEmpty());
    }

    void volume_data() {
        QTest::addColumn<quint32>("before");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<quint32>("after");
        QTest::newRow("left half") << 0xFFFFFFFFu << 128 << -1 << 0xFFFF8000u;
        QTest::newRow("right half") << 0xFFFFFFFFu << -1 << 128 << 0x8000FFFFu;
        QTest::newRow("left full is FF00") << 0x12340000u << 255 << -1 << 0x1234FF00u;
        QTest::newRow("right silent") << 0xABCD1234u << -1 << 0 << 0x00001234u;
    }
    void volume() {
        QFETCH(quint32, before);
        QFETCH(int, left);
        QFETCH(int, right);
        QFETCH(quint32, after);
        Rig r;
        r.audio.setVolume(before);
        if (left >= 0)
            r.player.trckbrLeftChange(left);
        if (right >= 0)
            r.player.trckbrRightChange(right);
        QCOMPARE(r.audio.volume(), after);
        const VolumePositions pos = r.player.GetVolume();
        QCOMPARE(pos.left, int((after & 0xFFFF) >> 8));
        QCOMPARE(pos.right, int(after >> 24));
    }

    // A file is preloaded once however often it is asked for, and again after it was played or
    // was left unused for a while.
    void preloadOnce() {
        Rig r;
        r.player.PreloadMusic(kShort);
        r.player.PreloadMusic(kShort);
        QCOMPARE(r.audio.preloaded, QStringList{kShort});
        r.queue(PlanKind::Day, "A", "08:00:00", "08:05:00", kShort);
        r.player.tmrCheckPlayingTimer();
        r.player.PreloadMusic(kShort);
        QCOMPARE(r.audio.preloaded, (QStringList{kShort, kShort}));
        // A load left unused for half a minute is asked for again (the device may have rested).
        r.clock.advance(29000);
        r.player.PreloadMusic(kShort);
        QCOMPARE(r.audio.preloaded.size(), 2);
        r.clock.advance(2000);
        r.player.PreloadMusic(kShort);
        QCOMPARE(r.audio.preloaded, (QStringList{kShort, kShort, kShort}));
    }
};

QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_Player.moc"
