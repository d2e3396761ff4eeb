// The sound device missing at start and lost while a plan plays, with the scheduler, the player
// and the run log together as the main window runs them: plans are still queued at their second
// and logged, the loss is said once, and when the device is back the next plan plays.

#include "FakeAudioOutput.h"
#include "FakeClock.h"
#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "TestReporter.h"
#include "core/model/RunLog.h"
#include "core/playback/Player.h"
#include "core/schedule/Scheduler.h"

namespace {

const QString kBell = QStringLiteral("/m/bell.mp3"); // 8 s

// As the SDL output does: a lost device takes the open music with it.
class LosingAudioOutput : public FakeAudioOutput {
public:
    bool ensureDevice(QString* error) override {
        if (!deviceOk)
            close();
        return FakeAudioOutput::ensureDevice(error);
    }
};

} // namespace

class TestDeviceFaults : public QObject {
    Q_OBJECT

    // The window's three timers over one data folder, at 08:00:00 on 2024-05-01.
    struct Rig {
        TempDataFolder data;
        FakePrompter prompter;
        PlanLists lists{TestDb()};
        FakeClock clock{QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0, 5))};
        TestReporter messages{clock, prompter};
        LosingAudioOutput audio;
        RunLog runLog{lists, clock, messages.reporter};
        Player player{lists, audio, clock, runLog, messages.reporter};
        Scheduler scheduler{lists, clock, messages.reporter, &player};

        Rig() { audio.lengths = {{kBell, 8000}}; }
        void daily(const QString& name, const QString& begin, const QString& end) {
            StoredPlan p{PlanKind::Day, name, QStringLiteral("每天"), begin, end, kBell};
            QVERIFY(StorePlan(p) > 0);
            GetPlanList(lists.day, PlanKind::Day);
        }
        // Runs the timers second by second until the given time of day.
        void runUntil(const QTime& until) {
            while (clock.now().time() < until) {
                clock.advance(1000);
                scheduler.tmrCheckPlanTimer();
                player.tmrCheckPlayingTimer();
                if (player.countDownActive())
                    player.tmrMusicPlayTimeTimer();
            }
        }
        // How often the timed paths reported the device, and how many messages are open.
        int deviceReports() const {
            int n = 0;
            for (const MessageCenter::Message& m : messages.center.messages())
                n += m.text.contains(QStringLiteral("声音设备")) ? m.count : 0;
            return n;
        }
    };

private slots:
    // No device from the start: the plans due meanwhile are queued and logged as failed with
    // one message in all; the device comes back and the next plan plays to its end.
    void missingAtStart() {
        Rig r;
        r.daily("A", "08:00:05", "08:00:10");
        r.daily("B", "08:00:20", "08:00:25");
        r.daily("C", "08:00:40", "08:00:45");
        r.audio.deviceOk = false;
        r.runUntil(QTime(8, 0, 30));
        QCOMPARE(LogEntries(), (QStringList{"A=播放失败", "B=播放失败"}));
        QCOMPARE(r.deviceReports(), 1);
        // The output's reason is shown as it is, its prefix said once.
        QCOMPARE(r.messages.texts().first(), QStringLiteral("无法打开声音设备：no sound device"));
        QCOMPARE(r.messages.texts().size(), 1); // the plans' failures add no further messages
        QVERIFY(r.prompter.boxes().isEmpty());
        QCOMPARE(r.lists.playing.RowCount(), 0);

        r.audio.deviceOk = true;
        r.runUntil(QTime(8, 0, 41));
        QCOMPARE(r.audio.opened, kBell);
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"每天/C/正在播放"});
        r.runUntil(QTime(8, 0, 50));
        QCOMPARE(LogEntries(), (QStringList{"A=播放失败", "B=播放失败", "C=成功完成"}));
        QCOMPARE(r.messages.texts().size(), 1);
    }

    // The device goes while a plan plays: the loss is said once, the plan leaves the queue at
    // its end time and is logged, a plan due while the device is away is logged as failed,
    // and once the device is back the next plan plays.
    void lostWhilePlaying() {
        Rig r;
        r.daily("A", "08:00:05", "08:00:15");
        r.daily("B", "08:00:20", "08:00:25");
        r.daily("C", "08:00:40", "08:00:45");
        r.runUntil(QTime(8, 0, 8));
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"每天/A/正在播放"});
        QVERIFY(r.audio.isOpen());

        r.audio.deviceOk = false;
        r.runUntil(QTime(8, 0, 30));
        QVERIFY(!r.audio.isOpen());
        QCOMPARE(r.deviceReports(), 1);
        QCOMPARE(r.messages.texts().size(), 1);
        const QStringList log = LogEntries();
        QCOMPARE(log.size(), 2);
        // The plan cut off by the loss did not play to its end.
        QCOMPARE(log.at(0), QStringLiteral("A=播放失败"));
        QCOMPARE(log.at(1), QStringLiteral("B=播放失败"));
        QCOMPARE(r.lists.playing.RowCount(), 0);

        r.audio.deviceOk = true;
        r.runUntil(QTime(8, 0, 41));
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"每天/C/正在播放"});
        QCOMPARE(r.audio.opened, kBell);
        r.runUntil(QTime(8, 0, 50));
        QCOMPARE(LogEntries().last(), QStringLiteral("C=成功完成"));
        QCOMPARE(r.messages.texts().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDeviceFaults)
#include "tst_DeviceFaults.moc"
