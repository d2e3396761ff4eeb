#include "FakeAudioOutput.h"
#include "FakeClock.h"
#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "TimeZone.h"
#include "core/model/RunLog.h"
#include "core/playback/Player.h"
#include "core/schedule/Scheduler.h"

#include <ctime>

Q_DECLARE_METATYPE(PlanKind)
Q_DECLARE_METATYPE(Status)

namespace {

QDateTime at(const QString& date, const QString& time, int ms = 0) {
    return QDateTime(QDate::fromString(date, "yyyy-MM-dd"),
                     QTime::fromString(time, "HH:mm:ss").addMSecs(ms));
}

// A daily plan at 08:00:00 unless told otherwise.
StoredPlan plan(PlanKind kind, const QString& name, const QString& begin = "08:00:00") {
    const QString playDate = kind == PlanKind::Day    ? QStringLiteral("每天")
                             : kind == PlanKind::Once ? QStringLiteral("2024-05-01")
                                                      : QString();
    return {kind,
            name,
            playDate,
            begin,
            QStringLiteral("08:30:00"),
            QStringLiteral("/m/") + name + QStringLiteral(".mp3")};
}

} // namespace

class TestScheduler : public QObject {
    Q_OBJECT

    struct Rig {
        TempDataFolder data;
        FakePrompter prompter;
        PlanLists lists{TestDb()};
        FakeClock clock;
        Scheduler scheduler{lists, clock, prompter.reporter};

        void store(const StoredPlan& p) {
            StorePlan(p);
            ReloadAll(lists);
        }
        void tick(const QDateTime& t) {
            clock.set(t);
            scheduler.tmrCheckPlanTimer();
        }
        // One tick in every second from `from` to `to`, both included, each 100 ms late.
        void tickEverySecond(const QDateTime& from, const QDateTime& to) {
            for (QDateTime t = from; t <= to; t = t.addSecs(1))
                tick(t.addMSecs(100));
        }
        QStringList names() const {
            QStringList out;
            for (int r = 0; r < lists.playing.RowCount(); ++r)
                out << lists.playing.GetCell(kPlanCellName, r);
            return out;
        }
    };

private slots:
    void initTestCase() {
        // The daylight-saving tests need a zone that has such changes.
        UseTimeZone("Europe/Berlin");
        QCOMPARE(at("2024-03-31", "03:00:00").offsetFromUtc(), 7200);
        QCOMPARE(at("2024-03-31", "01:59:59").offsetFromUtc(), 3600);
    }

    // Which recurring plans are queued on which day: weekday and month-day matching, limit
    // dates (both ends included), unreadable limit dates, disabled plans.
    void recurringMatch_data() {
        QTest::addColumn<PlanKind>("kind");
        QTest::addColumn<QString>("playDate");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("limitBegin");
        QTest::addColumn<QString>("limitEnd");
        QTest::addColumn<QString>("day");
        QTest::addColumn<bool>("queued");
        const PlanKind d = PlanKind::Day, w = PlanKind::Week, m = PlanKind::Month;
        const Status on = Status::Enabled, off = Status::Disabled;
        const QString u = QStringLiteral("无限制");
        QTest::newRow("daily unlimited") << d << "每天" << on << u << u << "2024-05-01" << true;
        QTest::newRow("daily disabled") << d << "每天" << off << u << u << "2024-05-01" << false;
        QTest::newRow("limit day before") << d << "每天" << on << "2024-05-01"
                                          << "2024-05-31"
                                          << "2024-04-30" << false;
        QTest::newRow("limit first day") << d << "每天" << on << "2024-05-01"
                                         << "2024-05-31"
                                         << "2024-05-01" << true;
        QTest::newRow("limit last day") << d << "每天" << on << "2024-05-01"
                                        << "2024-05-31"
                                        << "2024-05-31" << true;
        QTest::newRow("limit day after") << d << "每天" << on << "2024-05-01"
                                         << "2024-05-31"
                                         << "2024-06-01" << false;
        QTest::newRow("limit unreadable") << d << "每天" << on << "2024-13-01"
                                          << "2024-12-31"
                                          << "2024-05-01" << false;
        QTest::newRow("limit end unreadable") << d << "每天" << on << "2024-01-01"
                                              << ""
                                              << "2024-05-01" << false;
        QTest::newRow("mon-wed-fri on Monday")
            << w << "周一、三、五" << on << u << u << "2024-05-06" << true;
        QTest::newRow("mon-wed-fri on Tuesday")
            << w << "周一、三、五" << on << u << u << "2024-05-07" << false;
        QTest::newRow("mon-wed-fri on Friday")
            << w << "周一、三、五" << on << u << u << "2024-05-10" << true;
        QTest::newRow("Sunday on Sunday") << w << "周日" << on << u << u << "2024-05-05" << true;
        QTest::newRow("Sunday on Saturday") << w << "周日" << on << u << u << "2024-05-04" << false;
        QTest::newRow("weekly limited") << w << "周三" << on << "2024-05-02"
                                        << "2024-05-31"
                                        << "2024-05-01" << false;
        QTest::newRow("weekly disabled") << w << "周三" << off << u << u << "2024-05-01" << false;
        QTest::newRow("day 31 on 31 May")
            << m << "每月 31 号" << on << u << u << "2024-05-31" << true;
        QTest::newRow("day 31 on 30 April")
            << m << "每月 31 号" << on << u << u << "2024-04-30" << false;
        QTest::newRow("day 31 on 1 May")
            << m << "每月 31 号" << on << u << u << "2024-05-01" << false;
        QTest::newRow("day 29 on 29 Feb leap")
            << m << "每月 29 号" << on << u << u << "2024-02-29" << true;
        QTest::newRow("day 29 on 1 Mar 2023")
            << m << "每月 29 号" << on << u << u << "2023-03-01" << false;
        QTest::newRow("day 5 not on 15th")
            << m << "每月 5 号" << on << u << u << "2024-05-15" << false;
        QTest::newRow("monthly limited") << m << "每月 5 号" << on << "2024-06-01"
                                         << "2024-06-30"
                                         << "2024-05-05" << false;
    }
    void recurringMatch() {
        QFETCH(PlanKind, kind);
        QFETCH(QString, playDate);
        QFETCH(Status, status);
        QFETCH(QString, limitBegin);
        QFETCH(QString, limitEnd);
        QFETCH(QString, day);
        QFETCH(bool, queued);
        Rig r;
        StoredPlan p = plan(kind, "P");
        p.playDate = playDate;
        p.status = status;
        p.limitBegin = limitBegin;
        p.limitEnd = limitEnd;
        r.store(p);
        r.tickEverySecond(at(day, "07:59:59"), at(day, "08:00:01"));
        QCOMPARE(r.names(), queued ? QStringList{"P"} : QStringList{});
        QVERIFY(r.prompter.all().isEmpty());
    }

    // An enabled holiday period holds back daily, weekly and monthly plans on its first and
    // last day; a disabled period or one with unreadable dates does nothing; one-time plans
    // play on holidays.
    void holidays_data() {
        QTest::addColumn<QString>("day");
        QTest::addColumn<QStringList>("queued");
        const QStringList all = {"once", "day", "week", "month"};
        QTest::newRow("day before") << "2024-05-01" << all;
        QTest::newRow("first day") << "2024-05-02" << QStringList{"once"};
        QTest::newRow("last day") << "2024-05-03" << QStringList{"once"};
        QTest::newRow("day after") << "2024-05-04" << all;
        QTest::newRow("disabled period") << "2024-05-10" << all;
        QTest::newRow("unreadable period") << "2024-05-20" << all;
    }
    void holidays() {
        QFETCH(QString, day);
        QFETCH(QStringList, queued);
        Rig r;
        StoreHoliday("劳动节", Status::Enabled, "2024-05-02", "2024-05-03");
        StoreHoliday("停用", Status::Disabled, "2024-05-10", "2024-05-10");
        StoreHoliday("坏", Status::Enabled, "2024-05-2x", "2024-05-21");
        StoredPlan once = plan(PlanKind::Once, "once");
        once.playDate = day;
        r.store(once);
        r.store(plan(PlanKind::Day, "day"));
        StoredPlan week = plan(PlanKind::Week, "week");
        week.playDate = QStringLiteral("周一、二、三、四、五、六、日");
        r.store(week);
        StoredPlan month = plan(PlanKind::Month, "month");
        month.playDate =
            QStringLiteral("每月 %1 号").arg(QDate::fromString(day, "yyyy-MM-dd").day());
        r.store(month);
        r.tick(at(day, "08:00:00", 10));
        QCOMPARE(r.names(), queued);
    }

    // A holiday added after the day's first check takes effect at once (the list change is
    // seen), and a plan whose start time changes is found at its new second.
    void followsListChanges() {
        Rig r;
        r.store(plan(PlanKind::Day, "A", "08:00:00"));
        r.tick(at("2024-05-01", "07:00:00"));
        StoreHoliday("h", Status::Enabled, "2024-05-01", "2024-05-01");
        GetHolidayList(r.lists.holiday);
        r.tick(at("2024-05-01", "08:00:00"));
        QVERIFY(r.names().isEmpty());

        r.lists.holiday.Update(0, [](Holiday& h) { h.status = Status::Disabled; });
        r.lists.day.Update(0, [](Plan& p) { p.begin = QTime(8, 0, 5); });
        r.tick(at("2024-05-01", "08:00:04"));
        QVERIFY(r.names().isEmpty());
        r.tick(at("2024-05-01", "08:00:05"));
        QCOMPARE(r.names(), QStringList{"A"});
    }

    // A due one-time plan is stored and listed "等待播放" and queued; a plan of a past date or
    // whose second passed unseen stays "已启用".
    void oneTimePlan() {
        Rig r;
        StoredPlan due = plan(PlanKind::Once, "due");
        StoredPlan past = plan(PlanKind::Once, "past");
        past.playDate = QStringLiteral("2024-04-30");
        StoredPlan missed = plan(PlanKind::Once, "missed", "07:00:00");
        const qint64 dueId = StorePlan(due);
        const qint64 pastId = StorePlan(past);
        const qint64 missedId = StorePlan(missed);
        ReloadAll(r.lists);
        r.tick(at("2024-05-01", "07:59:59", 900));
        r.tick(at("2024-05-01", "08:00:00", 5));
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"一次/due/等待播放"});
        QCOMPARE(StoredStatus(dueId), Status::Waiting);
        QCOMPARE(StoredStatus(pastId), Status::Enabled);
        QCOMPARE(StoredStatus(missedId), Status::Enabled);
        const int listed = r.lists.once.RowOfId(dueId);
        QVERIFY(listed >= 0);
        QCOMPARE(r.lists.once.At(listed).status, Status::Waiting);
        QCOMPARE(r.lists.playing.GetCell(kPlanCellNo, 0), QStringLiteral("1"));
        QCOMPARE(r.lists.playing.GetCell(kPlanCellId, 0), QString::number(dueId));
        QCOMPARE(r.lists.playing.GetCell(kPlanCellMusic, 0), QStringLiteral("/m/due.mp3"));
        QCOMPARE(r.lists.playing.GetCell(kPlanCellLimitRange, 0), QStringLiteral("无限制"));
        QCOMPARE(r.lists.playing.At(0).due, QDate(2024, 5, 1));
        QVERIFY(r.lists.playing.At(0).entryId != 0);
    }

    // Several ticks in one second queue a plan once, also when its queue row left meanwhile.
    void ticksInOneSecond() {
        Rig r;
        r.store(plan(PlanKind::Day, "A"));
        r.tick(at("2024-05-01", "08:00:00", 0));
        r.lists.playing.RemoveAt(0); // it played and ended at once
        r.tick(at("2024-05-01", "08:00:00", 333));
        r.tick(at("2024-05-01", "08:00:00", 666));
        r.tick(at("2024-05-01", "08:00:00", 999));
        QVERIFY(r.names().isEmpty());
    }

    // Kind and name together are the queue's key: a plan already waiting or playing is not
    // queued again, while another kind with the same name is. A one-time plan kept out so is
    // stored "错过播放": it does not come back late at the next start.
    void kindAndNameDeduplication() {
        Rig r;
        r.store(plan(PlanKind::Day, "bell", "08:00:00"));
        StoredPlan week = plan(PlanKind::Week, "bell");
        week.playDate = QStringLiteral("周三");
        r.store(week);
        const qint64 onceId = StorePlan(plan(PlanKind::Once, "gong", "08:00:01"));
        GetPlanList(r.lists.once, PlanKind::Once);
        Plan playing;
        playing.id = 99;
        playing.kind = PlanKind::Once;
        playing.status = Status::Waiting;
        playing.name = QStringLiteral("gong");
        playing.playDate = QDate(2024, 5, 1);
        playing.begin = QTime(7, 0);
        playing.end = QTime(7, 30);
        playing.music = QStringLiteral("/m/x.mp3");
        QVERIFY(r.scheduler.AddToPlayingQueue(playing));
        r.lists.playing.Update(0, [](QueueEntry& e) { e.plan.status = Status::Playing; });
        r.tickEverySecond(at("2024-05-01", "08:00:00"), at("2024-05-01", "08:00:01"));
        QCOMPARE(QueueRows(r.lists.playing),
                 (QStringList{"一次/gong/正在播放", "每天/bell/等待播放", "每周/bell/等待播放"}));
        QCOMPARE(StoredStatus(onceId), Status::Missed);
        QVERIFY(!r.scheduler.AddToPlayingQueue(r.lists.day.At(0)));
        QCOMPARE(r.lists.playing.RowCount(), 3);
    }

    // Plans due in the same second are queued one-time first, then daily, weekly, monthly,
    // each list in its row order; queue rows are numbered by the queue's row count.
    void passOrder() {
        Rig r;
        StoredPlan week = plan(PlanKind::Week, "week");
        week.playDate = QStringLiteral("周三");
        StoredPlan month = plan(PlanKind::Month, "month");
        month.playDate = QStringLiteral("每月 1 号");
        r.store(month);
        r.store(week);
        r.store(plan(PlanKind::Day, "day1"));
        r.store(plan(PlanKind::Day, "day2"));
        r.store(plan(PlanKind::Once, "once"));
        r.tick(at("2024-05-01", "08:00:00", 50));
        QCOMPARE(r.names(), (QStringList{"once", "day1", "day2", "week", "month"}));
        for (int row = 0; row < 5; ++row)
            QCOMPARE(r.lists.playing.GetCell(kPlanCellNo, row), QString::number(row + 1));
    }

    // A late tick evaluates the seconds it missed, up to five back; of a larger jump forward
    // only the last five seconds are evaluated.
    void lateTick_data() {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("queued");
        QTest::newRow("3 s late") << "07:59:57"
                                  << "08:00:01" << QStringList{"t58", "t00", "t01"};
        QTest::newRow("5 s back") << "07:59:52"
                                  << "07:59:58" << QStringList{"t52", "t53", "t58"};
        QTest::newRow("6 s jump: last 5 s") << "07:59:51"
                                            << "07:59:58" << QStringList{"t53", "t58"};
        QTest::newRow("suspend: last 5 s") << "07:00:00"
                                           << "08:00:00" << QStringList{"t58", "t00"};
    }
    void lateTick() {
        QFETCH(QString, previous);
        QFETCH(QString, now);
        QFETCH(QStringList, queued);
        Rig r;
        for (const char* t : {"07:59:52", "07:59:53", "07:59:58", "08:00:00", "08:00:01"})
            r.store(plan(PlanKind::Day, QStringLiteral("t") + QString(t).right(2), t));
        r.tick(at("2024-05-01", previous, 400));
        r.tick(at("2024-05-01", now, 700));
        QCOMPARE(r.names(), queued);
    }

    // The clock stepped back over a start second that was queued does not queue it again,
    // and scheduling goes on.
    void clockSteppedBack() {
        Rig r;
        r.store(plan(PlanKind::Day, "A", "08:00:00"));
        r.store(plan(PlanKind::Day, "B", "08:00:02"));
        r.tickEverySecond(at("2024-05-01", "07:59:59"), at("2024-05-01", "08:00:01"));
        QCOMPARE(r.names(), QStringList{"A"});
        r.lists.playing.RemoveAt(0);
        r.tickEverySecond(at("2024-05-01", "07:59:59"), at("2024-05-01", "08:00:02"));
        QCOMPARE(r.names(), QStringList{"B"});
    }

    // 27 Oct 2024 in Berlin: 02:00-02:59:59 comes twice. A plan at 02:30:00 is queued once.
    void repeatedDaylightSavingHour() {
        Rig r;
        r.store(plan(PlanKind::Day, "A", "02:30:00"));
        const qint64 firstPass =
            QDateTime(QDate(2024, 10, 27), QTime(0, 29, 59), Qt::UTC).toMSecsSinceEpoch();
        int queuedAt = -1;
        for (int s = 0; s <= 3603; ++s) {
            r.clock.setMSecsSinceEpoch(firstPass + s * 1000 + 100);
            r.scheduler.tmrCheckPlanTimer();
            if (r.lists.playing.RowCount() > 0) {
                QCOMPARE(queuedAt, -1);
                queuedAt = s;
                r.lists.playing.RemoveAt(0);
            }
        }
        QCOMPARE(queuedAt, 1);
        // The second 02:30:00 (01:30:00 UTC) was evaluated too.
        QCOMPARE(r.clock.now().toUTC().time(), QTime(1, 30, 2, 100));
    }

    // 31 Mar 2024 in Berlin: 01:59:59 is followed by 03:00:00. Plans whose second was skipped
    // are queued at 03:00:00, in pass and row order.
    void skippedDaylightSavingHour() {
        Rig r;
        r.store(plan(PlanKind::Day, "d0159", "01:59:59"));
        r.store(plan(PlanKind::Day, "d0230", "02:30:00"));
        r.store(plan(PlanKind::Day, "d0300", "03:00:00"));
        r.store(plan(PlanKind::Day, "d0301", "03:00:01"));
        StoredPlan once = plan(PlanKind::Once, "o0215", "02:15:00");
        once.playDate = QStringLiteral("2024-03-31");
        r.store(once);
        r.tick(at("2024-03-31", "01:59:58", 100));
        r.tick(at("2024-03-31", "01:59:59", 100));
        QCOMPARE(r.names(), QStringList{"d0159"});
        r.tick(at("2024-03-31", "03:00:00", 100));
        QCOMPARE(r.names(), (QStringList{"d0159", "o0215", "d0230", "d0300"}));
        r.tick(at("2024-03-31", "03:00:01", 100));
        QCOMPARE(r.names().size(), 5);
    }

    void msecsToNextSecondBoundary() {
        Rig r;
        r.clock.set(at("2024-05-01", "08:00:00", 250));
        QCOMPARE(r.scheduler.msecsToNextSecondBoundary(), 750 + Scheduler::kBoundaryMarginMs);
        r.clock.set(at("2024-05-01", "08:00:00", 0));
        QCOMPARE(r.scheduler.msecsToNextSecondBoundary(), 1000 + Scheduler::kBoundaryMarginMs);
    }

    // The tick is armed kWakeAheadMs before a second boundary and sleeps the rest on the clock;
    // it goes on to evaluate only once the clock has reached the new second. Near no boundary
    // (a late tick, a clock that was set) it sleeps not at all.
    void wakeAhead_data() {
        QTest::addColumn<int>("ms"); // the clock's milliseconds within 08:00:00
        QTest::addColumn<int>("nextTick");
        QTest::addColumn<bool>("sleeps"); // to 08:00:01
        QTest::newRow("on the boundary") << 0 << 998 << false;
        QTest::newRow("mid-second") << 250 << 748 << false;
        QTest::newRow("three before") << 997 << 1 << false;
        QTest::newRow("two before") << 998 << 2 + Scheduler::kBoundaryMarginMs << true;
        QTest::newRow("one before") << 999 << 1 + Scheduler::kBoundaryMarginMs << true;
    }
    void wakeAhead() {
        QFETCH(int, ms);
        QFETCH(int, nextTick);
        QFETCH(bool, sleeps);
        static_assert(Scheduler::kWakeAheadMs == 2, "the table's rows are two before");
        Rig r;
        const QDateTime t = at("2024-05-01", "08:00:00", ms);
        const qint64 boundary = at("2024-05-01", "08:00:01").toMSecsSinceEpoch();
        r.clock.set(t);
        QCOMPARE(r.scheduler.msecsToNextTick(), nextTick);

        // A clock that does not sleep stays before the boundary: the second has not begun.
        QCOMPARE(r.scheduler.sleepToSecondBoundary(), !sleeps);
        QCOMPARE(r.clock.sleeps, sleeps ? QList<qint64>{boundary} : QList<qint64>{});
        QCOMPARE(r.clock.now(), t);

        // One that sleeps is on the boundary after it.
        r.clock.setSleepMoves(true);
        QVERIFY(r.scheduler.sleepToSecondBoundary());
        QCOMPARE(r.clock.now().toMSecsSinceEpoch(), sleeps ? boundary : t.toMSecsSinceEpoch());
    }

    // With a player: a plan queued while it is idle starts in the same tick, and the music of
    // a plan due within the next seconds is preloaded once.
    void startsAndPreloads() {
        TempDataFolder data;
        FakePrompter prompter;
        PlanLists lists{TestDb()};
        FakeClock clock;
        FakeAudioOutput audio;
        audio.lengths = {{"/m/A.mp3", 5000}, {"/m/B.mp3", 5000}};
        RunLog runLog(lists, clock, prompter.reporter);
        Player player(lists, audio, clock, runLog, prompter.reporter);
        Scheduler scheduler(lists, clock, prompter.reporter, &player);
        StorePlan(plan(PlanKind::Day, "A", "08:00:00"));
        StorePlan(plan(PlanKind::Day, "B", "08:00:20"));
        ReloadAll(lists);

        const auto tick = [&](const QString& time) {
            clock.set(at("2024-05-01", time, 5));
            scheduler.tmrCheckPlanTimer();
        };
        tick("07:59:49");
        QVERIFY(audio.preloaded.isEmpty());
        tick("07:59:50");
        QCOMPARE(audio.preloaded, QStringList{"/m/A.mp3"});
        tick("07:59:51");
        QCOMPARE(audio.preloaded.size(), 1);
        tick("08:00:00");
        QCOMPARE(QueueRows(lists.playing), QStringList{"每天/A/正在播放"});
        QCOMPARE(audio.opened, QStringLiteral("/m/A.mp3"));
        QVERIFY(player.countDownActive());
        tick("08:00:10");
        QCOMPARE(audio.preloaded, (QStringList{"/m/A.mp3", "/m/B.mp3"}));
    }
};

QTEST_GUILESS_MAIN(TestScheduler)
#include "tst_Scheduler.moc"
