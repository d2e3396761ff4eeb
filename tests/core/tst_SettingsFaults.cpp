// The settings file under faults: binary garbage, a huge file, a read-only data folder and a
// full disk. Readers give defaults or the values that can be read, never crash; a write that
// cannot be done gives false and leaves the old file whole.

#include "TmpfsMount.h"
#include "core/storage/DataFolder.h"
#include "core/storage/IniHelper.h"
#include "core/storage/Settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QByteArray randomBytes(int size, quint32 seed) {
    QByteArray out(size, '\0');
    QRandomGenerator rng(seed);
    for (char& c : out)
        c = char(rng.bounded(256));
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray kGoodLines = "[Main]\nShutdown1=-1\nShutTime1=06:30:00\nRestart2=1\n"
                              "RestTime2=12:00:00\n";

} // namespace

class TestSettingsFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    QString configPath() const { return ResolveIniFileName(kConfigFileName); }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SetDataFolderOverride(m_dir->path());
    }
    void cleanupTestCase() { SetDataFolderOverride(QString()); }

    // Garbage where the settings file should be: all defaults; well-formed lines before the
    // garbage still read; and a save afterwards works and reads back.
    void damagedFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("goodLinesRead");
        QTest::newRow("random bytes") << randomBytes(64 * 1024, 1) << false;
        QTest::newRow("zero bytes") << QByteArray(10000, '\0') << false;
        QTest::newRow("UTF-16 text")
            << QByteArrayLiteral("\xff\xfe[\0M\0a\0i\0n\0]\0\n\0") << false;
        QTest::newRow("invalid UTF-8 and control bytes")
            << QByteArray("[Main]\n\xc3\x28=\xa0\xa1\nShutdown1=\x01\x02\nShutTime1=\xff\xfe\n")
            << false;
        QTest::newRow("good lines, then garbage") << kGoodLines + randomBytes(4096, 2) << true;
        // A header with an escaped line end reads as a section "Main/..." beside "Main".
        QTest::newRow("a section named like Main plus a slash")
            << kGoodLines + "[Main\\\nX=1\n[Main/Sub]\nY=2\n"
            << true;
    }
    void damagedFile() {
        QFETCH(QByteArray, content);
        QFETCH(bool, goodLinesRead);
        QVERIFY(writeFile(configPath(), content));
        const Settings s = ReadSettings();
        if (goodLinesRead) {
            Settings expected;
            expected.powerSlots[0] = {TimedPowerSlot::Shutdown, true, QTime(6, 30)};
            expected.powerSlots[4] = {TimedPowerSlot::Restart, true, QTime(12, 0)};
            QCOMPARE(s, expected);
        } else {
            QCOMPARE(s, Settings());
        }
        // Saving a setting into the damaged file works and reads back.
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("ShutTime3"),
                               QStringLiteral("22:15:00"), kConfigFileName));
        QCOMPARE(
            IniReadString(kMainSection, QStringLiteral("ShutTime3"), QString(), kConfigFileName),
            QStringLiteral("22:15:00"));
    }

    // A 50 MB settings file (the keys, then 50 MB of other lines): the keys read, a save works.
    void hugeFile_data() {
        QTest::addColumn<bool>("garbage");
        QTest::newRow("50 MB of other keys") << false;
        QTest::newRow("50 MB of random bytes") << true;
    }
    void hugeFile() {
        QFETCH(bool, garbage);
        QByteArray content = kGoodLines;
        if (garbage) {
            content += randomBytes(50 * 1024 * 1024, 3);
        } else {
            content += "[Other]\n";
            for (int i = 0; content.size() < 50 * 1024 * 1024; ++i)
                content += "Key" + QByteArray::number(i) + "=" + QByteArray(100, 'v') + "\n";
        }
        QVERIFY(writeFile(configPath(), content));
        QElapsedTimer t;
        t.start();
        const Settings s = ReadSettings();
        const qint64 readMs = t.restart();
        QVERIFY(s.powerSlots[0].on);
        QCOMPARE(s.powerSlots[0].time, QTime(6, 30));
        QVERIFY(s.powerSlots[4].on);
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("Shutdown1"), QStringLiteral("0"),
                               kConfigFileName));
        const qint64 writeMs = t.restart();
        QVERIFY(!IniReadBool(kMainSection, QStringLiteral("Shutdown1"), true, kConfigFileName));
        qInfo("50 MB file: all keys read in %lld ms, one key saved in %lld ms", readMs, writeMs);
        // The rest of the file is kept by the save.
        QCOMPARE(QFileInfo(configPath()).size(), content.size() - 1);
    }

    // A read-only data folder (read-only mount, which stops root too): reads work, a save
    // gives false and the file stays as it was.
    void readOnlyFolder() {
        TmpfsMount mount(1024);
        if (!mount.isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (") + mount.error() + ")"));
        SetDataFolderOverride(mount.path());
        QVERIFY(writeFile(configPath(), kGoodLines));
        QVERIFY2(mount.setReadOnly(true), qPrintable(mount.error()));
        QVERIFY(!IniWriteString(kMainSection, QStringLiteral("ShutTime1"),
                                QStringLiteral("07:00:00"), kConfigFileName));
        QCOMPARE(readFile(configPath()), kGoodLines);
        QCOMPARE(ReadSettings().powerSlots[0].time, QTime(6, 30));
        QVERIFY(mount.setReadOnly(false));
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("ShutTime1"),
                               QStringLiteral("07:00:00"), kConfigFileName));
        QCOMPARE(ReadSettings().powerSlots[0].time, QTime(7, 0));
        SetDataFolderOverride(m_dir->path());
    }

    // A full disk: a save gives false, the old file stays whole and nothing is left beside it.
    void diskFull() {
        TmpfsMount mount(256);
        if (!mount.isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (") + mount.error() + ")"));
        SetDataFolderOverride(mount.path());
        QVERIFY(writeFile(configPath(), kGoodLines));
        QFile filler(mount.filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        QVERIFY(!IniWriteString(kMainSection, QStringLiteral("ShutTime1"), QString(8000, 'x'),
                                kConfigFileName));
        QCOMPARE(readFile(configPath()), kGoodLines);
        QCOMPARE(ReadSettings().powerSlots[0].time, QTime(6, 30));
        QCOMPARE(QDir(mount.path()).entryList(QDir::Files),
                 (QStringList{QStringLiteral("Config.ini"), QStringLiteral("filler")}));
        QVERIFY(QFile::remove(mount.filePath(QStringLiteral("filler"))));
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("ShutTime1"),
                               QStringLiteral("07:00:00"), kConfigFileName));
        QCOMPARE(ReadSettings().powerSlots[0].time, QTime(7, 0));
        SetDataFolderOverride(m_dir->path());
    }
};

QTEST_GUILESS_MAIN(TestSettingsFaults)
#include "tst_SettingsFaults.moc"
