// Scheduler, player and run log over the real audio output, with SDL's disk driver in place of
// a sound card: what reaches the device is captured by the output's post-mix observer.

#include "FakeClock.h"
#include "FakePrompter.h"
#include "Mp3Fixture.h"
#include "TestDatabase.h"
#include "TestReporter.h"
#include "core/PlaybackFixture.h"
#include "core/model/RunLog.h"
#include "core/playback/Player.h"
#include "core/schedule/Scheduler.h"
#include "platform/SdlAudioOutput.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <mutex>

namespace {

constexpr int kBlockFrames = 441; // 10 ms at 44.1 kHz
constexpr int kLoud = 1000;

struct Sound {
    int peakLeft = 0, peakRight = 0;
    qint64 loudBlocks = 0, crossings = 0;
    double seconds() const { return loudBlocks * 0.01; }
    double hertz() const { return loudBlocks ? crossings / seconds() : 0; }
};

// Peaks, 10 ms blocks with sound, and the tone's frequency from its zero crossings.
Sound analyse(const QVector<qint16>& samples) {
    Sound sound;
    int previous = 0;
    for (qsizetype block = 0; (block + kBlockFrames) * 2 <= samples.size(); block += kBlockFrames) {
        int peak = 0;
        qint64 crossings = 0;
        for (qsizetype f = block; f < block + kBlockFrames; ++f) {
            const int left = samples[2 * f], right = samples[2 * f + 1];
            sound.peakLeft = qMax(sound.peakLeft, qAbs(left));
            sound.peakRight = qMax(sound.peakRight, qAbs(right));
            peak = qMax(peak, qMax(qAbs(left), qAbs(right)));
            if (previous < 0 && left + right >= 0)
                ++crossings;
            previous = left + right;
        }
        if (peak > kLoud) {
            ++sound.loudBlocks;
            sound.crossings += crossings;
        }
    }
    return sound;
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace

class TestPlaybackEndToEnd : public QObject {
    Q_OBJECT

    QTemporaryDir m_music;

    QString music(const QString& name) const { return m_music.filePath(name); }

    // One program's worth of playback objects at 07:59:59.500 on 1 May 2024.
    struct Rig {
        TempDataFolder data;
        FakePrompter prompter;
        PlanLists lists{TestDb()};
        FakeClock clock{QDateTime(QDate(2024, 5, 1), QTime(7, 59, 59, 500))};
        TestReporter messages{clock, prompter};
        SdlAudioOutput audio;
        RunLog runLog{lists, clock, messages.reporter};
        Player player{lists, audio, clock, runLog, messages.reporter};
        Scheduler scheduler{lists, clock, messages.reporter, &player};
        std::mutex lock;
        QVector<qint16> captured;

        Rig() {
            audio.setPostMixObserver([this](const qint16* samples, int count) {
                std::lock_guard guard(lock);
                captured.append(QVector<qint16>(samples, samples + count));
            });
        }
        ~Rig() { audio.setPostMixObserver({}); }
        QVector<qint16> take() {
            std::lock_guard guard(lock);
            return std::exchange(captured, {});
        }
        qsizetype capturedSize() {
            std::lock_guard guard(lock);
            return captured.size();
        }
        void storeDaily(const QString& name, const QString& file) {
            StorePlan({PlanKind::Day, name, QStringLiteral("每天"), "08:00:00", "08:05:00", file});
            ReloadAll(lists);
        }
        // The tick before the start second, then the tick in it.
        void tickIntoStartSecond() {
            scheduler.tmrCheckPlanTimer();
            clock.set(QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0, 5)));
            scheduler.tmrCheckPlanTimer();
        }
        // Waits until the device has been handed at least this much more audio.
        bool waitForMore(double seconds) {
            const qsizetype target = capturedSize() + qsizetype(seconds * 44100) * 2;
            return waitUntil([&] { return capturedSize() >= target; });
        }
    };

private slots:
    void initTestCase() {
        const QString missing = Mp3Fixture::missingTools();
        if (!missing.isEmpty())
            QSKIP(
                qPrintable(QStringLiteral("MP3 fixtures need sox and lame; missing: ") + missing));
        QVERIFY(m_music.isValid());
        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIODELAY", "0");
        qputenv("SDL_DISKAUDIOFILE", "/dev/null"); // the samples are taken from the observer
        QString error;
        QVERIFY2(Mp3Fixture::synth(m_music.path(), "tone.mp3",
                                   {"synth", "3", "sine", "440", "vol", "0.5"}, {"-b", "128"},
                                   &error),
                 qPrintable(error));
        // Ten minutes of tone from the frames of a 10 s piece, so that the disk driver, which
        // runs far faster than real time, cannot finish it before the pause.
        QVERIFY2(Mp3Fixture::synth(m_music.path(), "piece.mp3",
                                   {"synth", "10", "sine", "440", "vol", "0.5"},
                                   {"-b", "128", "-t"}, &error),
                 qPrintable(error));
        QFile piece(music("piece.mp3"));
        QVERIFY(piece.open(QIODevice::ReadOnly));
        QVERIFY(Mp3Fixture::writeFile(music("long.mp3"), piece.readAll().repeated(60)));
        QVERIFY(Mp3Fixture::writeFile(music("empty.mp3"), {}));
        QVERIFY(Mp3Fixture::writeFile(music("text.mp3"), "这不是音乐\nplain text named .mp3\n"));
    }

    // A daily plan due at its second is preloaded ahead, starts in that second's tick, plays the
    // tone once with the left channel at half, and ends "成功完成" by the count-down.
    void dailyPlanPlaysTone() {
        Rig r;
        r.storeDaily("bell", music("tone.mp3"));
        r.player.trckbrLeftChange(128);
        r.tickIntoStartSecond();
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"每天/bell/正在播放"});
        QVERIFY(r.audio.isOpen()); // playing, or already run out: the disk driver is fast
        QCOMPARE(r.player.allTimeText(), QStringLiteral("00:00:03"));

        QVERIFY(waitUntil([&] { return !r.audio.isPlaying(); }));
        QVERIFY(r.waitForMore(0.2)); // the buffers after the last note
        const Sound sound = analyse(r.take());
        QVERIFY2(qAbs(sound.seconds() - 3.0) <= 0.05, qPrintable(QString::number(sound.seconds())));
        QVERIFY2(qAbs(sound.hertz() - 440) <= 3, qPrintable(QString::number(sound.hertz())));
        QVERIFY(sound.peakRight > 12000);
        const double ratio = double(sound.peakLeft) / sound.peakRight;
        QVERIFY2(qAbs(ratio - 128.0 / 255) < 0.02, qPrintable(QString::number(ratio)));

        for (int i = 0; i < 4; ++i) {
            r.clock.advance(1000);
            r.player.tmrMusicPlayTimeTimer();
        }
        QCOMPARE(r.lists.playing.RowCount(), 0);
        QCOMPARE(LogEntries(), QStringList{"bell=成功完成"});
        QVERIFY(!r.audio.isOpen());
        QVERIFY(r.prompter.all().isEmpty());
        QVERIFY(r.messages.texts().isEmpty());
    }

    // After the device was released at rest, the preload ahead of the plan opens it again: the
    // plan starts in its second, with the volume set before the rest and the observer in place.
    void planStartsAfterTheDeviceRested() {
        Rig r;
        r.audio.setIdleReleaseMs(200);
        QVERIFY(r.audio.ensureDevice(nullptr));
        r.player.trckbrLeftChange(128);
        QTRY_VERIFY_WITH_TIMEOUT(!r.audio.isDeviceOpen(), 5000);
        r.storeDaily("bell", music("tone.mp3"));
        r.scheduler.tmrCheckPlanTimer(); // half a second ahead: the preload
        QVERIFY(r.audio.isDeviceOpen());
        r.clock.set(QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0, 5)));
        r.scheduler.tmrCheckPlanTimer();
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"每天/bell/正在播放"});
        QVERIFY(r.audio.isOpen());

        QVERIFY(waitUntil([&] { return !r.audio.isPlaying(); }));
        QVERIFY(r.waitForMore(0.2));
        const Sound sound = analyse(r.take());
        QVERIFY2(qAbs(sound.seconds() - 3.0) <= 0.05, qPrintable(QString::number(sound.seconds())));
        const double ratio = double(sound.peakLeft) / sound.peakRight;
        QVERIFY2(qAbs(ratio - 128.0 / 255) < 0.02, qPrintable(QString::number(ratio)));
    }

    // Pause gives silence and freezes the count-down; play resumes the tone.
    void pauseGivesSilence() {
        Rig r;
        r.storeDaily("long", music("long.mp3"));
        r.tickIntoStartSecond();
        // A little more than the half second checked below: an MP3 starts with a few tens of
        // milliseconds of decoder delay (silence).
        QVERIFY(r.waitForMore(0.6));
        r.player.btnPlayClick(2);
        QVERIFY(r.audio.isPaused());
        const double before = analyse(r.take()).seconds();
        QVERIFY2(before >= 0.5, qPrintable(QString::number(before)));
        QVERIFY(r.waitForMore(0.1)); // what was mixed before the pause
        r.take();

        const QString remaining = r.player.remainingTimeText();
        r.clock.advance(1000);
        r.player.tmrMusicPlayTimeTimer();
        QCOMPARE(r.player.remainingTimeText(), remaining);
        QVERIFY(r.waitForMore(1.0));
        const Sound paused = analyse(r.take());
        QCOMPARE(paused.loudBlocks, qint64(0));
        QVERIFY2(paused.peakLeft < 50 && paused.peakRight < 50,
                 qPrintable(QStringLiteral("%1 %2").arg(paused.peakLeft).arg(paused.peakRight)));

        r.player.btnPlayClick(1);
        QVERIFY(r.audio.isPlaying());
        QVERIFY(r.waitForMore(0.5));
        QVERIFY(analyse(r.take()).seconds() >= 0.3);
    }

    // Files that cannot be played end their plan "播放失败" with one error, without a crash,
    // and the next plan due in the same second plays.
    void badMusicFails_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << "no-such.mp3";
        QTest::newRow("empty") << "empty.mp3";
        QTest::newRow("text named .mp3") << "text.mp3";
    }
    void badMusicFails() {
        QFETCH(QString, file);
        Rig r;
        r.storeDaily("bad", music(file));
        r.storeDaily("good", music("tone.mp3"));
        r.tickIntoStartSecond();
        QCOMPARE(LogEntries(), QStringList{"bad=播放失败"});
        QCOMPARE(r.messages.texts().size(), 1); // reported without a box
        QVERIFY(r.messages.texts().at(0).contains(file));
        QCOMPARE(QueueRows(r.lists.playing), QStringList{"每天/good/正在播放"});
        QVERIFY(r.audio.isOpen());
        QVERIFY(waitUntil([&] { return !r.audio.isPlaying(); }));
        QVERIFY(r.waitForMore(0.2));
        QVERIFY(qAbs(analyse(r.take()).seconds() - 3.0) <= 0.05);
    }
};

QTEST_GUILESS_MAIN(TestPlaybackEndToEnd)
#include "tst_PlaybackEndToEnd.moc"
