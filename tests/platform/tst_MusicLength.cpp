#include "Mp3Fixture.h"
#include "platform/MusicLength.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestMusicLength : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void trueLength_data();
    void trueLength();
    void refusesNonMusic_data();
    void refusesNonMusic();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestMusicLength::initTestCase() {
    const QString missing = Mp3Fixture::missingTools();
    if (!missing.isEmpty())
        QSKIP(qPrintable(QStringLiteral("MP3 fixtures need sox and lame; missing: ") + missing));
    QVERIFY(m_dir.isValid());
    QString error;
    const QStringList tone{"synth", "3", "sine", "440", "vol", "0.5"};
    QVERIFY2(Mp3Fixture::synth(m_dir.path(), "cbr.mp3", tone, {"-b", "128"}, &error),
             qPrintable(error));
    QVERIFY2(Mp3Fixture::synth(m_dir.path(), "vbr-xing.mp3", tone, {"-V", "4"}, &error),
             qPrintable(error));
    // One second of silence before loud noise: the first frames are tiny and the rest large, so
    // a length guessed from the first frame's bitrate is more than twice the true 6 s.
    QVERIFY2(Mp3Fixture::synth(m_dir.path(), "vbr-no-xing.mp3",
                               {"synth", "5", "whitenoise", "vol", "0.5", "pad", "1"},
                               {"-V", "4", "-t"}, &error),
             qPrintable(error));
    // 128 kbit/s is 16000 bytes a second: half the bytes of the 3 s file hold about 1.5 s,
    // while its LAME tag still says 3 s.
    const qint64 cbrSize = QFileInfo(path("cbr.mp3")).size();
    QVERIFY(Mp3Fixture::truncated(path("cbr.mp3"), path("cbr-half.mp3"), cbrSize / 2));

    QVERIFY(Mp3Fixture::writeFile(path("empty.mp3"), {}));
    QVERIFY(Mp3Fixture::writeFile(path("text.mp3"), "这不是音乐\nplain text named .mp3\n"));
    QVERIFY(Mp3Fixture::truncated(path("cbr.mp3"), path("one-partial-frame.mp3"), 300));
    QVERIFY2(Mp3Fixture::run("sox",
                             {"-n", "-r", "44100", "-c", "2", path("wave.wav"), "synth", "1",
                              "sine", "440", "vol", "0.9"},
                             &error),
             qPrintable(error));
    QVERIFY(QFile::rename(path("wave.wav"), path("wave-named.mp3")));
    QVERIFY(QDir(m_dir.path()).mkdir("folder.mp3"));
}

void TestMusicLength::trueLength_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("expectedMs");
    QTest::addColumn<qint64>("toleranceMs");

    // Files with a LAME tag carry the encoder delay and padding, so their length is exact.
    QTest::newRow("CBR") << "cbr.mp3" << qint64(3000) << qint64(5);
    QTest::newRow("VBR with Xing tag") << "vbr-xing.mp3" << qint64(3000) << qint64(5);
    // Without the tag the decoder delay and padding of the last frame count (under 60 ms).
    QTest::newRow("VBR without Xing tag") << "vbr-no-xing.mp3" << qint64(6000) << qint64(60);
    // Only the frames that are there count, not what the tag says.
    QTest::newRow("CBR cut to half") << "cbr-half.mp3" << qint64(1500) << qint64(60);
}

void TestMusicLength::trueLength() {
    QFETCH(QString, file);
    QFETCH(qint64, expectedMs);
    QFETCH(qint64, toleranceMs);

    QString error = "untouched";
    const qint64 ms = MusicLengthMs(path(file), &error);
    QVERIFY2(qAbs(ms - expectedMs) <= toleranceMs,
             qPrintable(QStringLiteral("length %1 ms, expected %2 ± %3 ms")
                            .arg(ms)
                            .arg(expectedMs)
                            .arg(toleranceMs)));
    QCOMPARE(error, QString("untouched"));
}

void TestMusicLength::refusesNonMusic_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reasonPart");

    QTest::newRow("missing") << path("no-such-file.mp3") << "不存在";
    QTest::newRow("no name") << QString() << "没有指定";
    QTest::newRow("empty") << path("empty.mp3") << "空";
    QTest::newRow("folder") << path("folder.mp3") << "音乐文件不是普通文件";
    QTest::newRow("text named .mp3") << path("text.mp3") << "MP3";
    QTest::newRow("less than one frame") << path("one-partial-frame.mp3") << "MP3";
    QTest::newRow("WAV named .mp3") << path("wave-named.mp3") << "MP3";
}

void TestMusicLength::refusesNonMusic() {
    QFETCH(QString, file);
    QFETCH(QString, reasonPart);

    QString error;
    QCOMPARE(MusicLengthMs(file, &error), qint64(-1));
    QVERIFY2(error.contains(reasonPart), qPrintable(error));
    QCOMPARE(MusicLengthMs(file, nullptr), qint64(-1));
}

QTEST_GUILESS_MAIN(TestMusicLength)
#include "tst_MusicLength.moc"
