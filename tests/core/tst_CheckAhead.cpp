#include "FakeAudioOutput.h"
#include "FakeClock.h"
#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "core/schedule/CheckAhead.h"
#include "core/schedule/Scheduler.h"

#include <QSignalSpy>

class TestCheckAhead : public QObject {
    Q_OBJECT

private slots:
    // A daily plan due at 08:01:00 on Wednesday 1 May. The first tick checks the next hour, each
    // later tick the second a minute ahead; a problem is told once, naming the plan, its time
    // and its file; a plan that will play, or is not due that day, is not told about.
    void problems_data() {
        QTest::addColumn<QString>("ticks"); // times of the scheduler's ticks
        QTest::addColumn<QString>("weekday");
        QTest::addColumn<bool>("playable");
        QTest::addColumn<bool>("device");
        QTest::addColumn<QString>("told"); // empty: nothing; else a part of the one message
        QTest::newRow("a minute ahead") << "06:00:00 08:00:00"
                                        << "" << false << true << "/m/bell.mp3";
        QTest::newRow("not yet a minute ahead") << "06:00:00 07:59:59"
                                                << "" << false << true << "";
        QTest::newRow("at start-up, the next hour")
            << "07:30:00"
            << "" << false << true << "“铃”(2024-05-01 08:01:00)";
        QTest::newRow("start-up, then a minute ahead: once")
            << "07:30:00 08:00:00"
            << "" << false << true << "/m/bell.mp3";
        QTest::newRow("plays") << "07:30:00 08:00:00"
                               << "" << true << true << "";
        QTest::newRow("not due that day") << "07:30:00 08:00:00"
                                          << "周四" << false << true << "";
        QTest::newRow("no sound device") << "07:30:00 08:00:00"
                                         << "" << true << false << "声音设备";
    }
    void problems() {
        QFETCH(QString, ticks);
        QFETCH(QString, weekday);
        QFETCH(bool, playable);
        QFETCH(bool, device);
        QFETCH(QString, told);
        TempDataFolder data;
        FakePrompter prompter;
        PlanLists lists{TestDb()};
        FakeClock clock;
        FakeAudioOutput audio;
        audio.deviceOk = device;
        if (playable)
            audio.lengths.insert("/m/bell.mp3", 5000);
        Scheduler scheduler(lists, clock, prompter.reporter);
        CheckAhead ahead(scheduler, audio);
        QSignalSpy spy(&ahead, &CheckAhead::problemFound);
        const PlanKind kind = weekday.isEmpty() ? PlanKind::Day : PlanKind::Week;
        QVERIFY(StorePlan({kind, "铃", weekday.isEmpty() ? QStringLiteral("每天") : weekday,
                           "08:01:00", "08:02:00", "/m/bell.mp3"}) > 0);
        ReloadAll(lists);
        for (const QString& t : ticks.split(' ')) {
            clock.set(QDateTime(QDate(2024, 5, 1), QTime::fromString(t, "HH:mm:ss")));
            scheduler.tmrCheckPlanTimer();
        }
        if (told.isEmpty()) {
            QCOMPARE(spy.size(), 0);
        } else {
            QCOMPARE(spy.size(), 1);
            const QString text = spy.first().first().toString();
            QVERIFY2(text.contains(told) && text.contains("铃") && text.contains("08:01:00"),
                     qPrintable(text));
        }
        QVERIFY(prompter.all().isEmpty()); // nothing waits for an answer
    }
};

QTEST_GUILESS_MAIN(TestCheckAhead)
#include "tst_CheckAhead.moc"
