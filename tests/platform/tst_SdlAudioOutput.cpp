#include "Mp3Fixture.h"
#include "core/storage/DataFolder.h"
#include "core/storage/IniHelper.h"
#include "platform/SdlAudioOutput.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

// Plays through SDL's disk driver, which writes every buffer it is handed to a raw file
// (44.1 kHz interleaved stereo S16) instead of a sound card; with no delay it runs far faster
// than real time. Each test gets a fresh output object and so a fresh raw file.
namespace {

constexpr int kFrameBytes = 4;
constexpr int kBufferBytes = 2048 * kFrameBytes;
constexpr int kBlockFrames = 441; // 10 ms
constexpr int kLoud = 1000;       // a block whose peak exceeds this holds sound

// What a stretch of raw output holds.
struct Sound {
    int peakLeft = 0;
    int peakRight = 0;
    qint64 loudBlocks = 0;
    qint64 crossings = 0; // upward zero crossings of left + right inside loud blocks
    qint64 nonZero = 0;   // samples that are not exactly 0, wherever they lie
    double seconds() const { return loudBlocks * 0.01; }
    double hertz() const { return loudBlocks ? crossings / seconds() : 0; }
};

Sound analyse(const QVector<qint16>& samples) {
    Sound sound;
    const qsizetype frames = samples.size() / 2;
    sound.nonZero = std::count_if(samples.begin(), samples.end(), [](qint16 s) { return s != 0; });
    int previous = 0;
    for (qsizetype block = 0; block + kBlockFrames <= frames; block += kBlockFrames) {
        int peak = 0;
        qint64 crossings = 0;
        for (qsizetype f = block; f < block + kBlockFrames; ++f) {
            const int left = qAbs(int(samples[2 * f]));
            const int right = qAbs(int(samples[2 * f + 1]));
            sound.peakLeft = qMax(sound.peakLeft, left);
            sound.peakRight = qMax(sound.peakRight, right);
            peak = qMax(peak, qMax(left, right));
            const int mono = samples[2 * f] + samples[2 * f + 1];
            if (previous < 0 && mono >= 0)
                ++crossings;
            previous = mono;
        }
        if (peak > kLoud) {
            ++sound.loudBlocks;
            sound.crossings += crossings;
        }
    }
    return sound;
}

} // namespace

class TestSdlAudioOutput : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deviceRetriesAfterFailure();
    void openRefusesBadFiles_data();
    void openRefusesBadFiles();
    void playsByContent_data();
    void playsByContent();
    void playsToneOnce();
    void volumeScalesChannels_data();
    void volumeScalesChannels();
    void volumeSetBeforeDeviceOpens();
    void pauseGivesSilenceAndResumeGoesOn();
    void closeKeepsDeviceRunning();
    void deviceRestsAfterIdleDelay_data();
    void deviceRestsAfterIdleDelay();
    void openMusicHoldsTheDevice();
    void volumeKeptAcrossReopen();
    void preloadedFileNeedsNoDiskAtStart();
    void preloadKeepsTheLatestTwo();
    void observerSeesWhatTheDeviceGets();
    void bufferFramesFromSettings_data();
    void bufferFramesFromSettings();
    void decoderSaysNothingOnStandardError();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    qint64 rawSize() const { return QFileInfo(m_raw).size(); }
    // Polls the raw file, which SDL's audio thread writes, until it holds `bytes` bytes.
    bool waitForRaw(qint64 bytes, int timeoutMs = 20000) const;
    QVector<qint16> readRaw(qint64 from, qint64 to = -1) const;
    bool openFile(const QString& name);
    // Plays the opened file to its end; returns the raw offset where playing began.
    qint64 playToEnd();
    bool waitUntilEnded();

    QTemporaryDir m_dir;
    QString m_raw;
    int m_runs = 0;
    std::unique_ptr<SdlAudioOutput> m_out;
};

void TestSdlAudioOutput::initTestCase() {
    const QString missing = Mp3Fixture::missingTools();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("MP3 fixtures need sox and lame; missing: ") + missing));
    QVERIFY(m_dir.isValid());
    SetDataFolderOverride(m_dir.path()); // the output reads its buffer size from Config.ini
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIODELAY", "0");

    QString error;
    QVERIFY2(Mp3Fixture::synth(m_dir.path(), "tone.mp3",
                               {"synth", "3", "sine", "440", "vol", "0.5"}, {"-b", "128"}, &error),
             qPrintable(error));
    // Two minutes of tone, made by chaining the frames of a 10 s piece (without a tag frame),
    // so that pausing half-way is easy even when the disk driver races ahead.
    QVERIFY2(Mp3Fixture::synth(m_dir.path(), "piece.mp3",
                               {"synth", "10", "sine", "440", "vol", "0.5"}, {"-b", "128", "-t"},
                               &error),
             qPrintable(error));
    QFile piece(path("piece.mp3"));
    QVERIFY(piece.open(QIODevice::ReadOnly));
    QVERIFY(Mp3Fixture::writeFile(path("long.mp3"), piece.readAll().repeated(12)));

    QVERIFY(Mp3Fixture::writeFile(path("empty.mp3"), {}));
    QVERIFY(Mp3Fixture::writeFile(path("text.mp3"), "这不是音乐\nplain text named .mp3\n"));
    QVERIFY2(Mp3Fixture::run(
                 "sox",
                 {"-n", "-r", "44100", "-c", "2", path("wave.wav"), "synth", "1", "sine", "440"},
                 &error),
             qPrintable(error));
    QVERIFY(QFile::rename(path("wave.wav"), path("wave-named.mp3")));
    for (const char* format : {"ogg", "flac"}) {
        const QString made = path(QStringLiteral("tone2.") + QLatin1String(format));
        QVERIFY2(
            Mp3Fixture::run(
                "sox", {"-n", "-r", "44100", "-c", "2", made, "synth", "2", "sine", "440"}, &error),
            qPrintable(error));
        QVERIFY(QFile::rename(made, path(QLatin1String(format) + QStringLiteral("-named.mp3"))));
    }
    // A WAV header over no samples: nothing to hear.
    QFile wave(path("wave-named.mp3"));
    QVERIFY(wave.open(QIODevice::ReadOnly));
    QByteArray header = wave.read(44);
    header.replace(40, 4, QByteArray(4, '\0'));
    QVERIFY(Mp3Fixture::writeFile(path("silent-wave.mp3"), header));
}

void TestSdlAudioOutput::init() {
    m_raw = path(QStringLiteral("out-%1.raw").arg(++m_runs));
    // The disk driver reads the file name when the device opens.
    qputenv("SDL_DISKAUDIOFILE", m_raw.toLocal8Bit());
    m_out = std::make_unique<SdlAudioOutput>();
}

void TestSdlAudioOutput::cleanup() {
    m_out.reset();
    QFile::remove(m_raw);
}

bool TestSdlAudioOutput::waitForRaw(qint64 bytes, int timeoutMs) const {
    QElapsedTimer timer;
    timer.start();
    while (rawSize() < bytes) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

QVector<qint16> TestSdlAudioOutput::readRaw(qint64 from, qint64 to) const {
    QFile file(m_raw);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (to < 0)
        to = file.size();
    from -= from % kFrameBytes;
    to -= to % kFrameBytes;
    file.seek(from);
    const QByteArray bytes = file.read(qMax<qint64>(0, to - from));
    QVector<qint16> samples(bytes.size() / 2);
    memcpy(samples.data(), bytes.constData(), size_t(samples.size()) * 2);
    return samples;
}

bool TestSdlAudioOutput::openFile(const QString& name) {
    m_out->setFileName(path(name));
    QString error;
    const bool ok = m_out->open(&error);
    if (!ok)
        qWarning("open %s: %s", qPrintable(name), qPrintable(error));
    return ok;
}

bool TestSdlAudioOutput::waitUntilEnded() {
    QElapsedTimer timer;
    timer.start();
    while (m_out->isPlaying()) {
        if (timer.elapsed() > 60000)
            return false;
        QThread::msleep(1);
    }
    // The buffer that held the last samples is written after the mixer noticed the end.
    return waitForRaw(rawSize() + 3 * kBufferBytes);
}

qint64 TestSdlAudioOutput::playToEnd() {
    const qint64 from = rawSize();
    m_out->play();
    if (!waitUntilEnded())
        return -1;
    return from;
}

void TestSdlAudioOutput::deviceRetriesAfterFailure() {
    qputenv("SDL_AUDIODRIVER", "no-such-driver");
    auto restore = qScopeGuard([] { qputenv("SDL_AUDIODRIVER", "disk"); });
    QString error;
    QVERIFY(!m_out->ensureDevice(&error));
    QVERIFY2(error.contains("声音设备"), qPrintable(error));

    m_out->setFileName(path("tone.mp3"));
    m_out->preload(path("tone.mp3"));
    error.clear();
    QVERIFY(!m_out->open(&error));
    QVERIFY2(error.contains("声音设备"), qPrintable(error));
    QVERIFY(!m_out->isOpen());
    m_out->play();
    QVERIFY(!m_out->isPlaying());

    // Once a driver is there, the next call opens the device.
    restore.dismiss();
    qputenv("SDL_AUDIODRIVER", "disk");
    error.clear();
    QVERIFY2(m_out->ensureDevice(&error), qPrintable(error));
    QVERIFY(m_out->ensureDevice(nullptr));
    QVERIFY(m_out->open(&error));
    const qint64 from = playToEnd();
    QVERIFY(from >= 0);
    QCOMPARE(qRound(analyse(readRaw(from)).seconds()), 3);
}

void TestSdlAudioOutput::openRefusesBadFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("preloaded");
    QTest::addColumn<QString>("reasonPart");

    const QList<std::pair<const char*, QString>> files{{"missing", "no-such.mp3"},
                                                       {"empty", "empty.mp3"},
                                                       {"text named .mp3", "text.mp3"},
                                                       {"WAV without samples", "silent-wave.mp3"},
                                                       {"folder", "."}};
    const QStringList reasons{"不存在", "空", "MP3", "silent-wave.mp3", "音乐文件不是普通文件"};
    for (qsizetype i = 0; i < files.size(); ++i) {
        QTest::newRow(files[i].first) << files[i].second << false << reasons[i];
        QTest::newRow(qPrintable(QString::fromLatin1(files[i].first) + ", preloaded"))
            << files[i].second << true << reasons[i];
    }
}

void TestSdlAudioOutput::openRefusesBadFiles() {
    QFETCH(QString, file);
    QFETCH(bool, preloaded);
    QFETCH(QString, reasonPart);

    // A failing open still closes what was open before.
    QVERIFY(openFile("tone.mp3"));
    if (preloaded)
        m_out->preload(path(file));
    m_out->setFileName(path(file));
    QString error;
    QVERIFY(!m_out->open(&error));
    QVERIFY2(error.contains(reasonPart), qPrintable(error));
    QString checked;
    QVERIFY(!m_out->checkMusic(path(file), &checked)); // the check ahead finds it too
    QCOMPARE(checked, error);
    QVERIFY(!m_out->isOpen());
    QCOMPARE(m_out->lengthMs(), qint64(0));
    m_out->play();
    m_out->pause();
    m_out->resume();
    QVERIFY(!m_out->isPlaying());
    QVERIFY(!m_out->isPaused());
    m_out->close();

    QVERIFY(openFile("tone.mp3"));
    QCOMPARE(m_out->lengthMs(), qint64(3000));
}

void TestSdlAudioOutput::playsByContent_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("seconds");
    QTest::newRow("WAV named .mp3") << "wave-named.mp3" << 1.0;
    QTest::newRow("Ogg named .mp3") << "ogg-named.mp3" << 2.0;
    QTest::newRow("FLAC named .mp3") << "flac-named.mp3" << 2.0;
}

// Music is opened by what it holds: these play the tone for their true length.
void TestSdlAudioOutput::playsByContent() {
    QFETCH(QString, file);
    QFETCH(double, seconds);
    QString error;
    QVERIFY2(m_out->checkMusic(path(file), &error), qPrintable(error)); // checked ahead too
    QVERIFY(openFile(file));
    QCOMPARE(m_out->lengthMs(), qint64(seconds * 1000));
    const qint64 from = playToEnd();
    QVERIFY(from >= 0);
    const Sound sound = analyse(readRaw(from));
    QVERIFY2(qAbs(sound.seconds() - seconds) <= 0.05, qPrintable(QString::number(sound.seconds())));
    // The tone, not noise: a 1 s capture counts its crossings less exactly than a 3 s one.
    QVERIFY2(qAbs(sound.hertz() - 440) <= 10, qPrintable(QString::number(sound.hertz())));
}

void TestSdlAudioOutput::playsToneOnce() {
    QVERIFY(openFile("tone.mp3"));
    QVERIFY(m_out->isOpen());
    QVERIFY(!m_out->isPaused());
    QCOMPARE(m_out->lengthMs(), qint64(3000));
    const qint64 from = playToEnd();
    QVERIFY(from >= 0);

    const Sound sound = analyse(readRaw(from));
    QVERIFY2(qAbs(sound.seconds() - 3.0) <= 0.05, qPrintable(QString::number(sound.seconds())));
    QVERIFY2(qAbs(sound.hertz() - 440) <= 3, qPrintable(QString::number(sound.hertz())));
    QVERIFY2(sound.peakLeft > 12000 && sound.peakRight > 12000,
             qPrintable(QStringLiteral("%1 %2").arg(sound.peakLeft).arg(sound.peakRight)));

    // Run out by itself: still open, neither paused nor playing, and play starts nothing.
    QVERIFY(m_out->isOpen());
    QVERIFY(!m_out->isPaused());
    QCOMPARE(m_out->lengthMs(), qint64(3000));
    const qint64 end = rawSize();
    m_out->play();
    QVERIFY(waitForRaw(end + 44100 * kFrameBytes));
    QCOMPARE(analyse(readRaw(end)).loudBlocks, qint64(0));
}

void TestSdlAudioOutput::volumeScalesChannels_data() {
    QTest::addColumn<quint32>("volume");
    QTest::addColumn<double>("leftGain");
    QTest::addColumn<double>("rightGain");

    const double half = 128.0 / 255;
    QTest::newRow("full") << 0xFFFFFFFFu << 1.0 << 1.0;
    QTest::newRow("left 128") << 0xFFFF8000u << half << 1.0;
    QTest::newRow("right 128") << 0x8000FFFFu << 1.0 << half;
    QTest::newRow("left off") << 0xFFFF0000u << 0.0 << 1.0;
    QTest::newRow("both 64") << 0x40004000u << 64.0 / 255 << 64.0 / 255;
    QTest::newRow("track bars at 255") << 0xFF00FF00u << 1.0 << 1.0;
    QTest::newRow("high bytes 0") << 0x00FF00FFu << 0.0 << 0.0;
}

void TestSdlAudioOutput::volumeScalesChannels() {
    QFETCH(quint32, volume);
    QFETCH(double, leftGain);
    QFETCH(double, rightGain);

    QCOMPARE(m_out->volume(), 0xFFFFFFFFu);
    QVERIFY(openFile("tone.mp3"));
    qint64 from = playToEnd();
    QVERIFY(from >= 0);
    const Sound full = analyse(readRaw(from));
    QVERIFY(full.peakLeft > 12000 && full.peakRight > 12000);

    m_out->setVolume(volume);
    QCOMPARE(m_out->volume(), volume);
    QVERIFY(openFile("tone.mp3"));
    from = playToEnd();
    QVERIFY(from >= 0);
    const Sound scaled = analyse(readRaw(from));
    const double left = double(scaled.peakLeft) / full.peakLeft;
    const double right = double(scaled.peakRight) / full.peakRight;
    QVERIFY2(qAbs(left - leftGain) <= 0.01 && qAbs(right - rightGain) <= 0.01,
             qPrintable(QStringLiteral("gains %1 %2").arg(left).arg(right)));
}

void TestSdlAudioOutput::volumeSetBeforeDeviceOpens() {
    m_out->setVolume(0x8000FFFFu);
    QVERIFY(openFile("tone.mp3"));
    const qint64 from = playToEnd();
    QVERIFY(from >= 0);
    const Sound sound = analyse(readRaw(from));
    const double ratio = double(sound.peakRight) / sound.peakLeft;
    QVERIFY2(qAbs(ratio - 128.0 / 255) <= 0.01, qPrintable(QString::number(ratio)));
}

void TestSdlAudioOutput::pauseGivesSilenceAndResumeGoesOn() {
    // Played straight through first, for comparison.
    QVERIFY(openFile("long.mp3"));
    QVERIFY2(qAbs(m_out->lengthMs() - 120000) < 1000,
             qPrintable(QString::number(m_out->lengthMs())));
    const qint64 straightFrom = playToEnd();
    QVERIFY(straightFrom >= 0);
    const Sound straight = analyse(readRaw(straightFrom));

    QVERIFY(openFile("long.mp3"));
    const qint64 from = rawSize();
    m_out->play();
    QVERIFY(waitForRaw(from + 2 * 44100 * kFrameBytes)); // a couple of seconds played
    m_out->pause();
    QVERIFY2(m_out->isPaused(), "the music ran out before it could be paused");
    QVERIFY(!m_out->isPlaying());
    QVERIFY(m_out->isOpen());

    // The buffer being mixed when pause() came may still hold music; after it only silence.
    QVERIFY(waitForRaw(rawSize() + 3 * kBufferBytes));
    const qint64 quietFrom = rawSize();
    QVERIFY(waitForRaw(quietFrom + 44100 * kFrameBytes));
    const QVector<qint16> paused = readRaw(quietFrom);
    QVERIFY(!paused.isEmpty());
    QVERIFY(std::all_of(paused.begin(), paused.end(), [](qint16 s) { return s == 0; }));
    const double before = analyse(readRaw(from, quietFrom)).seconds();
    QVERIFY2(before >= 1.0, qPrintable(QString::number(before)));

    // As the player does it: resume, then play; play must not start over.
    m_out->resume();
    m_out->play();
    QVERIFY(!m_out->isPaused());
    QVERIFY(waitUntilEnded());
    // The same samples as played straight, only with the pause between: nothing repeated
    // (a start over would add the seconds before the pause) and nothing left out.
    const Sound whole = analyse(readRaw(from));
    QVERIFY2(whole.nonZero == straight.nonZero,
             qPrintable(QStringLiteral("%1 sounding samples with the pause, %2 without")
                            .arg(whole.nonZero)
                            .arg(straight.nonZero)));
}

void TestSdlAudioOutput::closeKeepsDeviceRunning() {
    QVERIFY(openFile("long.mp3"));
    m_out->play();
    m_out->pause();
    QVERIFY(m_out->isPaused());
    m_out->close();
    QVERIFY(!m_out->isOpen());
    QVERIFY(!m_out->isPaused());
    QCOMPARE(m_out->lengthMs(), qint64(0));

    // The device goes on taking (silent) buffers after the music is released.
    QVERIFY(m_out->ensureDevice(nullptr));
    const qint64 closedAt = rawSize();
    QVERIFY(waitForRaw(closedAt + 44100 * kFrameBytes));

    // The pause of the closed music does not hold the next one.
    QVERIFY(openFile("tone.mp3"));
    QVERIFY(!m_out->isPaused());
    const qint64 from = playToEnd();
    QVERIFY(from >= 0);
    QCOMPARE(qRound(analyse(readRaw(from)).seconds()), 3);
}

void TestSdlAudioOutput::deviceRestsAfterIdleDelay_data() {
    QTest::addColumn<QString>("opener");
    for (const char* opener : {"preload", "checkMusic", "ensureDevice", "open and close"})
        QTest::newRow(opener) << QString::fromLatin1(opener);
}

// Whatever opened the device, it is released once nothing was open for the idle delay, and the
// audio thread stops writing buffers.
void TestSdlAudioOutput::deviceRestsAfterIdleDelay() {
    QFETCH(QString, opener);
    QCOMPARE(m_out->idleReleaseMs(), 60000);
    m_out->setIdleReleaseMs(300);
    QVERIFY(!m_out->isDeviceOpen());
    QString error;
    if (opener == "preload") {
        m_out->preload(path("tone.mp3"));
    } else if (opener == "checkMusic") {
        QVERIFY2(m_out->checkMusic(path("tone.mp3"), &error), qPrintable(error));
    } else if (opener == "ensureDevice") {
        QVERIFY2(m_out->ensureDevice(&error), qPrintable(error));
    } else {
        QVERIFY(openFile("tone.mp3"));
        m_out->close();
    }
    QVERIFY(m_out->isDeviceOpen());
    QVERIFY(waitForRaw(rawSize() + 3 * kBufferBytes)); // the device takes buffers
    QTRY_VERIFY_WITH_TIMEOUT(!m_out->isDeviceOpen(), 5000);
    const qint64 released = rawSize();
    QTest::qWait(200);
    QCOMPARE(rawSize(), released);

    // The next use opens it again, and a load made ahead before the rest is loaded anew.
    m_out->setFileName(path("tone.mp3"));
    QVERIFY2(m_out->open(&error), qPrintable(error));
    QVERIFY(m_out->isDeviceOpen());
    QCOMPARE(m_out->lengthMs(), qint64(3000));
    const qint64 from = playToEnd();
    QVERIFY(from >= 0);
    QCOMPARE(qRound(analyse(readRaw(from)).seconds()), 3);
}

// Paused or run-out music keeps the device; closing it starts the rest.
void TestSdlAudioOutput::openMusicHoldsTheDevice() {
    m_out->setIdleReleaseMs(200);
    QVERIFY(openFile("long.mp3"));
    m_out->play();
    m_out->pause();
    QVERIFY(m_out->isPaused());
    QTest::qWait(700);
    QVERIFY(m_out->isDeviceOpen());
    QVERIFY(m_out->isPaused());
    m_out->close();

    QVERIFY(openFile("tone.mp3"));
    QVERIFY(playToEnd() >= 0);
    QVERIFY(m_out->isOpen()); // run out, not yet closed
    QTest::qWait(700);
    QVERIFY(m_out->isDeviceOpen());
    m_out->close();
    QTRY_VERIFY_WITH_TIMEOUT(!m_out->isDeviceOpen(), 5000);
}

// Volumes set while the device was open apply again once it reopens after a rest.
void TestSdlAudioOutput::volumeKeptAcrossReopen() {
    m_out->setIdleReleaseMs(200);
    QVERIFY(m_out->ensureDevice(nullptr));
    m_out->setVolume(0x8000FFFFu);
    QTRY_VERIFY_WITH_TIMEOUT(!m_out->isDeviceOpen(), 5000);
    QVERIFY(openFile("tone.mp3"));
    const qint64 from = playToEnd();
    QVERIFY(from >= 0);
    const Sound sound = analyse(readRaw(from));
    const double ratio = double(sound.peakRight) / sound.peakLeft;
    QVERIFY2(qAbs(ratio - 128.0 / 255) <= 0.01, qPrintable(QString::number(ratio)));
}

void TestSdlAudioOutput::preloadedFileNeedsNoDiskAtStart() {
    const QString file = path("ahead.mp3");
    QVERIFY(QFile::copy(path("tone.mp3"), file));
    m_out->preload(file);
    // Gone from the disk: only the load made ahead can still open it.
    QVERIFY(QFile::remove(file));
    m_out->setFileName(file);
    QString error;
    QVERIFY2(m_out->open(&error), qPrintable(error));
    QCOMPARE(m_out->lengthMs(), qint64(3000));
    const qint64 from = playToEnd();
    QVERIFY(from >= 0);
    QCOMPARE(qRound(analyse(readRaw(from)).seconds()), 3);

    // A load made ahead serves one open only.
    QVERIFY(!m_out->open(&error));
    QVERIFY2(error.contains("不存在"), qPrintable(error));
}

void TestSdlAudioOutput::preloadKeepsTheLatestTwo() {
    const QStringList files{path("a.mp3"), path("b.mp3"), path("c.mp3")};
    for (const QString& file : files) {
        QVERIFY(QFile::copy(path("tone.mp3"), file));
        m_out->preload(file);
        m_out->preload(file); // loading the same file again takes no second place
    }
    for (const QString& file : files)
        QVERIFY(QFile::remove(file));

    QString error;
    m_out->setFileName(files[0]);
    QVERIFY(!m_out->open(&error));
    for (const QString& file : {files[1], files[2]}) {
        m_out->setFileName(file);
        QVERIFY2(m_out->open(&error), qPrintable(file + ": " + error));
        QCOMPARE(m_out->lengthMs(), qint64(3000));
    }
}

void TestSdlAudioOutput::observerSeesWhatTheDeviceGets() {
    std::mutex mutex;
    QVector<qint16> seen;
    int calls = 0;
    const qsizetype keep = 5 * 44100 * 2; // five seconds of stereo samples
    m_out->setPostMixObserver([&](const qint16* samples, int count) {
        std::lock_guard lock(mutex);
        ++calls;
        const qsizetype n = qMin<qsizetype>(count, keep - seen.size());
        if (n > 0)
            seen.append(QVector<qint16>(samples, samples + n));
    });
    m_out->setVolume(0xFFFF8000u);
    QVERIFY(openFile("tone.mp3"));
    QVERIFY(playToEnd() >= 0);
    QVERIFY(waitForRaw(keep * 2));
    m_out->setPostMixObserver({});
    int callsAfterRemoval = 0;
    {
        std::lock_guard lock(mutex);
        callsAfterRemoval = calls;
        QCOMPARE(seen.size(), keep);
    }
    // Panning comes before the observer, and the observer gets exactly what is written. While
    // the device is still paused (opened, not yet playing) SDL writes silence of its own
    // without mixing, so the observed samples start some whole frames into the file.
    QVERIFY(waitForRaw(rawSize() + 2 * kBufferBytes)); // the last observed buffer is written
    const QVector<qint16> written = readRaw(0);
    auto at = written.cbegin();
    for (;;) {
        at = std::search(at, written.cend(), seen.cbegin(), seen.cend());
        if (at == written.cend() || (at - written.cbegin()) % 2 == 0)
            break; // found on a frame boundary, or not at all
        ++at;
    }
    QVERIFY2(at != written.cend(), "the observed samples are not in the device's output");
    const Sound sound = analyse(seen);
    const double ratio = double(sound.peakLeft) / sound.peakRight;
    QVERIFY2(qAbs(ratio - 128.0 / 255) <= 0.01, qPrintable(QString::number(ratio)));
    QCOMPARE(qRound(sound.seconds()), 3);

    // Removed means no more calls.
    QVERIFY(waitForRaw(rawSize() + 4 * kBufferBytes));
    std::lock_guard lock(mutex);
    QCOMPARE(calls, callsAfterRemoval);
}

void TestSdlAudioOutput::bufferFramesFromSettings_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("frames");
    QTest::newRow("none") << QString() << 256;
    QTest::newRow("longer") << "2048" << 2048;
    QTest::newRow("not a power of two") << "300" << 256;
    QTest::newRow("too long") << "16384" << 256;
    QTest::newRow("not a number") << "abc" << 256;
}

void TestSdlAudioOutput::bufferFramesFromSettings() {
    QFETCH(QString, setting);
    QFETCH(int, frames);
    m_out.reset();
    QFile::remove(path("Config.ini"));
    if (!setting.isEmpty())
        QVERIFY(IniWriteString("Audio", "BufferFrames", setting, kConfigFileName));
    m_out = std::make_unique<SdlAudioOutput>();
    std::atomic<int> count{0};
    m_out->setPostMixObserver([&](const qint16*, int samples) { count = samples; });
    QVERIFY(m_out->ensureDevice(nullptr));
    QTRY_VERIFY(count.load() > 0);
    m_out->setPostMixObserver({});
    QCOMPARE(count.load(), frames * 2);
}

// The decoder's own warnings about damaged files (a Xing tag that does not match a file cut
// short, junk in the middle of the frames) stay off standard error: what matters is reported by
// the program itself.
void TestSdlAudioOutput::decoderSaysNothingOnStandardError() {
    QFile tone(path("tone.mp3"));
    QVERIFY(tone.open(QIODevice::ReadOnly));
    const QByteArray bytes = tone.readAll();
    QVERIFY(Mp3Fixture::writeFile(path("cut.mp3"), bytes.left(3000)));
    QByteArray damaged = bytes;
    for (int i = 4000; i < 9000 && i < damaged.size(); ++i)
        damaged[i] = char((i * 7919) & 0xff);
    QVERIFY(Mp3Fixture::writeFile(path("damaged.mp3"), damaged));
    QString error;
    QVERIFY2(m_out->ensureDevice(&error), qPrintable(error)); // the disk driver says its piece

    QTemporaryFile captured;
    QVERIFY(captured.open());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    QVERIFY(saved >= 0);
    dup2(captured.handle(), STDERR_FILENO);
    for (const char* name : {"cut.mp3", "damaged.mp3"}) {
        m_out->preload(path(name));
        m_out->setFileName(path(name));
        if (m_out->open(&error)) {
            m_out->play();
            QTest::qWait(300);
            m_out->close();
        }
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    captured.seek(0);
    const QByteArray said = captured.readAll();
    QVERIFY2(said.isEmpty(), said.constData());
}

QTEST_GUILESS_MAIN(TestSdlAudioOutput)
#include "tst_SdlAudioOutput.moc"
