// The typed settings: what each key's text reads as, what is written, and that a file written
// by the settings window stays byte for byte the same through a read and a write.

#include "PowerSlotText.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Tests for reading and writing Config.ini, each run in a fresh temporary folder that init hands
// to SetDataFolderOverride, so every row starts with no file. Rows either write raw bytes with
// writeAll and check what ReadSettings, WriteSettings or WriteVolume make of them, or build
// settings and compare the written bytes through readAll. Expected settings are the defaults
// edited by a Change, so each row names only the fields it moves. Read-only permissions serve two
// ends: forcing a write to fail, and showing whether a write was tried at all. readAll gives an
// empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate makes the new bytes replace a longer earlier file completely; comparing the written
// count catches a short write.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// What the settings window writes into a new file when it saves its defaults.
const QByteArray kWindowDefaults =
    "[Main]\nAutorun=0\nShutdown1=0\nShutdown2=0\nShutdown3=0\nShutTime1=00:00:00\n"
    "ShutTime2=00:00:00\nShutTime3=00:00:00\nRestart1=0\nRestart2=0\nRestart3=0\n"
    "RestTime1=00:00:00\nRestTime2=00:00:00\nRestTime3=00:00:00\n";

using Change = std::function<void(Settings&)>;

// Slot `index` of Settings::powerSlots (0..2 shutdown 1..3, 3..5 restart 1..3).
Change slotIs(int index, bool on, QTime time) {
    // The captures are by value, so the returned Change can sit in a data row and run later, after
    // this call has returned.
    return [=](Settings& s) {
        s.powerSlots[index].on = on;
        s.powerSlots[index].time = time;
    };
}

} // namespace

// QTest::addColumn and QFETCH need the std::function type registered as a metatype.
Q_DECLARE_METATYPE(Change)

class tst_Settings : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Valid only once init has created m_dir; each row gets a different directory.
    QString configPath() const { return m_dir->path() + QStringLiteral("/Config.ini"); }

private slots:
    // QtTest calls init before every data row, so no file written by one row is seen by the next.
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SetDataFolderOverride(m_dir->path());
    }
    // The override is reset once, after the last test; each temporary folder is removed when m_dir
    // is replaced or destroyed.
    void cleanupTestCase() { SetDataFolderOverride(QString()); }

    // No file: every default, the slots in the window's order; reading creates nothing.
    void defaultsWithoutFile() {
        // init left the folder empty, so this reads with no file at all.
        const Settings s = ReadSettings();
        QCOMPARE(s.autorun, false);
        const QList<TimedPowerSlot> slotList{{TimedPowerSlot::Shutdown, false, QTime(0, 0)},
                                             {TimedPowerSlot::Shutdown, false, QTime(0, 0)},
                                             {TimedPowerSlot::Shutdown, false, QTime(0, 0)},
                                             {TimedPowerSlot::Restart, false, QTime(0, 0)},
                                             {TimedPowerSlot::Restart, false, QTime(0, 0)},
                                             {TimedPowerSlot::Restart, false, QTime(0, 0)}};
        QCOMPARE(s.powerSlots, slotList);
        QCOMPARE(s.volume, std::nullopt);
        QCOMPARE(s.audioBufferFrames, std::nullopt);
        QVERIFY(s.shopLink.isEmpty() && s.chatSupportLink.isEmpty() && s.qqLink.isEmpty());
        QVERIFY(s.databaseKey.isEmpty());
        // Comparing with a default-constructed Settings also covers fields not checked one by one
        // above.
        QVERIFY(s == Settings());
        // Reading alone must not create the file.
        QVERIFY(!QFile::exists(configPath()));
    }

    // One file per row and the settings it reads as: the defaults with the row's change.
    void read_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Change>("change");
        const Change none = [](Settings&) {};
        // Wraps the lambda in a Change so all rows share one column type.
        auto autorun = [](bool on) { return Change([on](Settings& s) { s.autorun = on; }); };
        // Both -1 and 1 read as on; 0, True and an empty value leave the default off.
        QTest::newRow("Autorun=-1") << QByteArray("[Main]\nAutorun=-1\n") << autorun(true);
        QTest::newRow("Autorun=1") << QByteArray("[Main]\nAutorun=1\n") << autorun(true);
        QTest::newRow("Autorun=0") << QByteArray("[Main]\nAutorun=0\n") << none;
        QTest::newRow("Autorun=True: default") << QByteArray("[Main]\nAutorun=True\n") << none;
        QTest::newRow("Autorun empty: default") << QByteArray("[Main]\nAutorun=\n") << none;
        // Keys count only in their own section: Autorun under [Other] is ignored.
        QTest::newRow("Autorun in another section") << QByteArray("[Other]\nAutorun=-1\n") << none;
        // CRLF line ends and blanks around the key, the equals sign and the value are tolerated.
        QTest::newRow("CRLF, blanks around =")
            << QByteArray("[Main]\r\nAutorun = -1 \r\n") << autorun(true);

        // ShutdownN and ShutTimeN fill slot N-1, RestartN and RestTimeN slot N+2; for example
        // Restart2 sets index 4.
        QTest::newRow("each slot its keys")
            << QByteArray("[Main]\nShutdown1=-1\nShutTime1=22:30:00\nShutdown2=0\n"
                          "ShutTime2=01:02:03\nShutdown3=1\nShutTime3=23:59:59\nRestart1=-1\n"
                          "RestTime1=06:00:00\nRestart2=0\nRestTime2=12:00:01\nRestart3=-1\n"
                          "RestTime3=00:00:01\n")
            << Change([](Settings& s) {
                   slotIs(0, true, QTime(22, 30))(s);
                   slotIs(1, false, QTime(1, 2, 3))(s);
                   slotIs(2, true, QTime(23, 59, 59))(s);
                   slotIs(3, true, QTime(6, 0))(s);
                   slotIs(4, false, QTime(12, 0, 1))(s);
                   slotIs(5, true, QTime(0, 0, 1))(s);
               });
        // Hours, minutes and seconds may have one digit: 7:05:00 reads as 07:05:00.
        QTest::newRow("one-digit hour")
            << QByteArray("[Main]\nShutTime2=7:05:00\n") << slotIs(1, false, QTime(7, 5));
        QTest::newRow("one digit each")
            << QByteArray("[Main]\nRestTime1=7:5:9\n") << slotIs(3, false, QTime(7, 5, 9));
        // A time that does not parse reads as midnight, while its switch is still read.
        QTest::newRow("time not a time: midnight")
            << QByteArray("[Main]\nShutdown3=-1\nShutTime3=abc\n") << slotIs(2, true, QTime(0, 0));
        // Hour 25 does not parse, and midnight is already the default, so nothing changes.
        QTest::newRow("hour 25: midnight") << QByteArray("[Main]\nRestTime2=25:00:00\n") << none;
        QTest::newRow("empty time: midnight")
            << QByteArray("[Main]\nRestart3=-1\nRestTime3=\n") << slotIs(5, true, QTime(0, 0));
        // Switches treat True like Autorun does: off.
        QTest::newRow("switch True: off")
            << QByteArray("[Main]\nRestart2=True\nRestTime2=08:00:00\n")
            << slotIs(4, false, QTime(8, 0));

        // The whole quint32 range is accepted, up to 4294967295; quotes and blanks around the
        // number are stripped, and a negative or non-numeric value leaves no volume.
        auto volume = [](quint32 v) { return Change([v](Settings& s) { s.volume = v; }); };
        QTest::newRow("Volume") << QByteArray("[Audio]\nVolume=16711935\n") << volume(16711935);
        QTest::newRow("Volume largest")
            << QByteArray("[Audio]\nVolume=4294967295\n") << volume(4294967295u);
        QTest::newRow("Volume quoted blanks")
            << QByteArray("[Audio]\nVolume=\" 42 \"\n") << volume(42);
        QTest::newRow("Volume negative: none") << QByteArray("[Audio]\nVolume=-1\n") << none;
        QTest::newRow("Volume text: none") << QByteArray("[Audio]\nVolume=loud\n") << none;

        // The rows accept 256 and 8192 and reject 128, 16384 and 768, the last for not being a
        // power of two.
        auto frames = [](int n) { return Change([n](Settings& s) { s.audioBufferFrames = n; }); };
        QTest::newRow("BufferFrames 256")
            << QByteArray("[Audio]\nBufferFrames=256\n") << frames(256);
        QTest::newRow("BufferFrames 8192")
            << QByteArray("[Audio]\nBufferFrames=8192\n") << frames(8192);
        QTest::newRow("BufferFrames 128: none")
            << QByteArray("[Audio]\nBufferFrames=128\n") << none;
        QTest::newRow("BufferFrames 16384: none")
            << QByteArray("[Audio]\nBufferFrames=16384\n") << none;
        QTest::newRow("BufferFrames 768, no power of two: none")
            << QByteArray("[Audio]\nBufferFrames=768\n") << none;

        // Links are trimmed, including blanks inside quotes, before becoming URLs.
        QTest::newRow("Links") << QByteArray("[Links]\nShop=https://shop.example.com/\n"
                                             "ChatSupport=\"  https://chat.example.com/?id=1  \"\n"
                                             "QQ=tencent://message/?uin=12345\n")
                               << Change([](Settings& s) {
                                      s.shopLink =
                                          QUrl(QStringLiteral("https://shop.example.com/"));
                                      s.chatSupportLink =
                                          QUrl(QStringLiteral("https://chat.example.com/?id=1"));
                                      s.qqLink =
                                          QUrl(QStringLiteral("tencent://message/?uin=12345"));
                                  });
        QTest::newRow("Link without scheme")
            << QByteArray("[Links]\nShop=www.example.com\n") << Change([](Settings& s) {
                   s.shopLink = QUrl(QStringLiteral("http://www.example.com"));
               });
        // A quoted value of only blanks gives no link.
        QTest::newRow("Link blank: none") << QByteArray("[Links]\nQQ=\"   \"\n") << none;

        // The key is kept as the UTF-8 bytes of its text.
        QTest::newRow("DbKey") << QByteArray("[Database]\nDbKey=钥匙 key\n")
                               << Change([](Settings& s) {
                                      s.databaseKey = QStringLiteral("钥匙 key").toUtf8();
                                  });
        // ConnInfo is trimmed at both ends; its inner blanks stay.
        QTest::newRow("Central")
            << QByteArray("[Central]\nConnInfo= host=db.example.org dbname=bells \nZone=东校区\n"
                          "Player=一号楼\n")
            << Change([](Settings& s) {
                   s.centralConnInfo = QStringLiteral("host=db.example.org dbname=bells");
                   s.centralZone = QStringLiteral("东校区");
                   s.centralPlayer = QStringLiteral("一号楼");
               });
    }
    void read() {
        QFETCH(QByteArray, file);
        QFETCH(Change, change);
        // The file is written first; expected is the defaults with this row's change applied.
        writeAll(configPath(), file);
        Settings expected;
        change(expected);
        const Settings s = ReadSettings();
        QCOMPARE(s.autorun, expected.autorun);
        QCOMPARE(s.powerSlots, expected.powerSlots);
        QCOMPARE(s.volume, expected.volume);
        QCOMPARE(s.audioBufferFrames, expected.audioBufferFrames);
        QCOMPARE(s.shopLink, expected.shopLink);
        QCOMPARE(s.chatSupportLink, expected.chatSupportLink);
        QCOMPARE(s.qqLink, expected.qqLink);
        QVERIFY(s.databaseKey == expected.databaseKey); // a secret: not printed
        QCOMPARE(s.centralZone, expected.centralZone);
        QCOMPARE(s.centralPlayer, expected.centralPlayer);
        QVERIFY(s.centralConnInfo == expected.centralConnInfo); // may name a user: not printed
        // operator== also covers any fields not compared above.
        QVERIFY(s == expected);
    }

    // A file that exists but cannot be read: the defaults.
    void unreadableFile() {
        // A directory at the file's path means it exists but cannot be opened as a file; reading
        // must fall back to the defaults.
        QVERIFY(QDir().mkdir(configPath()));
        QVERIFY(ReadSettings() == Settings());
    }

    // What the window edits is written in the window's texts and reads back the same.
    void writeRoundTrip_data() {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QByteArray>("file");
        // Writing the defaults into a new file gives exactly the window's own layout.
        QTest::newRow("defaults") << Change([](Settings&) {}) << kWindowDefaults;
        // Slot i gets time i*4+1 : i*9 : 59-i, so slot 0 is 01:00:59 and slot 5 is 21:45:54; on is
        // written as -1.
        QTest::newRow("all on, each its own time")
            << Change([](Settings& s) {
                   s.autorun = true;
                   for (int i = 0; i < s.powerSlots.size(); ++i)
                       slotIs(i, true, QTime(i * 4 + 1, i * 9, 59 - i))(s);
               })
            << QByteArray("[Main]\nAutorun=-1\nShutdown1=-1\nShutdown2=-1\nShutdown3=-1\n"
                          "ShutTime1=01:00:59\nShutTime2=05:09:58\nShutTime3=09:18:57\n"
                          "Restart1=-1\nRestart2=-1\nRestart3=-1\nRestTime1=13:27:56\n"
                          "RestTime2=17:36:55\nRestTime3=21:45:54\n");
        // Milliseconds are not stored: the slot counts to the second.
        QTest::newRow("restart 3 at 23:59:59.999")
            << Change([](Settings& s) { slotIs(5, true, QTime(23, 59, 59, 999))(s); })
            << QByteArray(kWindowDefaults)
                   .replace("Restart3=0", "Restart3=-1")
                   .replace("RestTime3=00:00:00", "RestTime3=23:59:59");
    }
    void writeRoundTrip() {
        QFETCH(Change, change);
        QFETCH(QByteArray, file);
        Settings s;
        change(s);
        // Preset so the check below shows that success clears the message.
        QString error = QStringLiteral("stale");
        QVERIFY(WriteSettings(s, &error));
        QVERIFY(error.isEmpty());
        QCOMPARE(readAll(configPath()), file);
        const Settings back = ReadSettings();
        QCOMPARE(back.autorun, s.autorun);
        // The expected times lose their milliseconds, since the file keeps whole seconds.
        for (TimedPowerSlot& slot : s.powerSlots)
            slot.time = QTime(slot.time.hour(), slot.time.minute(), slot.time.second());
        QCOMPARE(back.powerSlots, s.powerSlots);
    }

    // A file as the program writes it, read and written again, stays byte for byte the same;
    // a hand-edited one gets the window's texts for its keys and keeps everything else.
    void readWriteKeepsFile_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        const QByteArray saved =
            "[Main]\nAutorun=-1\nShutdown1=-1\nShutdown2=0\nShutdown3=0\nShutTime1=22:30:00\n"
            "ShutTime2=00:00:00\nShutTime3=01:02:03\nRestart1=0\nRestart2=-1\nRestart3=0\n"
            "RestTime1=00:00:00\nRestTime2=06:00:00\nRestTime3=00:00:00\n";
        QTest::newRow("saved by the window") << saved << saved;
        // A leading comment, CRLF line ends, blank lines and other sections must all survive a
        // read and a write unchanged.
        const QByteArray full = "; the bell computer\r\n[Audio]\r\nVolume=16711935\r\n"
                                "BufferFrames=1024\r\n\r\n" +
                                QByteArray(saved).replace("\n", "\r\n") +
                                "\r\n[Links]\r\nShop=https://shop.example.com/\r\n"
                                "\r\n[Database]\r\nDbKey=k\r\n";
        QTest::newRow("every section, CRLF, comment") << full << full;
        // Keys keep their place in the file; the writer does not reorder them.
        const QByteArray otherOrder =
            "[Main]\nRestTime3=00:00:00\nRestart3=0\nShutTime1=22:30:00\nShutdown1=-1\n"
            "Autorun=0\nShutdown2=0\nShutdown3=0\nShutTime2=00:00:00\nShutTime3=00:00:00\n"
            "Restart1=0\nRestart2=0\nRestTime1=00:00:00\nRestTime2=00:00:00\n[Audio]\n"
            "Volume=7\n";
        QTest::newRow("keys in another order") << otherOrder << otherOrder;
        // Existing keys get the window's texts in place (1 becomes -1, 7:05:00 becomes 07:05:00,
        // True becomes 0), the trailing comment stays, and missing [Main] keys follow the last
        // existing [Main] key, before [Audio].
        QTest::newRow("hand-edited")
            << QByteArray("[Main]\nShutdown1=1 ; evening\nShutTime1=7:05:00\nAutorun=True\n"
                          "[Audio]\nVolume=7\n")
            << QByteArray("[Main]\nShutdown1=-1 ; evening\nShutTime1=07:05:00\nAutorun=0\n"
                          "Shutdown2=0\nShutdown3=0\nShutTime2=00:00:00\nShutTime3=00:00:00\n"
                          "Restart1=0\nRestart2=0\nRestart3=0\nRestTime1=00:00:00\n"
                          "RestTime2=00:00:00\nRestTime3=00:00:00\n[Audio]\nVolume=7\n");
    }
    void readWriteKeepsFile() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        writeAll(configPath(), before);
        QString error;
        // Reading and writing straight back must change nothing beyond what the rows expect.
        QVERIFY2(WriteSettings(ReadSettings(), &error), qPrintable(error));
        QCOMPARE(readAll(configPath()), after);
    }

    // A list without three slots of each action is not written; the file stays.
    void incompleteSlotsNotWritten_data() {
        QTest::addColumn<Change>("change");
        QTest::newRow("a shutdown missing")
            << Change([](Settings& s) { s.powerSlots.removeAt(2); });
        // Turning slot 0 into a restart leaves two shutdowns and four restarts.
        QTest::newRow("four restarts")
            << Change([](Settings& s) { s.powerSlots[0].action = TimedPowerSlot::Restart; });
        QTest::newRow("none") << Change([](Settings& s) { s.powerSlots.clear(); });
    }
    void incompleteSlotsNotWritten() {
        QFETCH(Change, change);
        // Autorun is set, so any accepted write would change these bytes.
        writeAll(configPath(), kWindowDefaults);
        Settings s;
        s.autorun = true;
        change(s);
        QString error;
        QVERIFY(!WriteSettings(s, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(configPath()), kWindowDefaults);
    }

    // Slots of each action are written in their own order, wherever the list has them.
    void slotsMixedInTheList() {
        // Shutdowns and restarts alternate; the k-th of each action in list order becomes its key
        // number k, so the 02:00 shutdown is Shutdown1.
        Settings s;
        s.powerSlots = {{TimedPowerSlot::Restart, true, QTime(1, 0)},
                        {TimedPowerSlot::Shutdown, true, QTime(2, 0)},
                        {TimedPowerSlot::Restart, false, QTime(3, 0)},
                        {TimedPowerSlot::Shutdown, false, QTime(4, 0)},
                        {TimedPowerSlot::Restart, true, QTime(5, 0)},
                        {TimedPowerSlot::Shutdown, true, QTime(6, 0)}};
        // A null error pointer is accepted.
        QVERIFY(WriteSettings(s, nullptr));
        const QList<TimedPowerSlot> back{{TimedPowerSlot::Shutdown, true, QTime(2, 0)},
                                         {TimedPowerSlot::Shutdown, false, QTime(4, 0)},
                                         {TimedPowerSlot::Shutdown, true, QTime(6, 0)},
                                         {TimedPowerSlot::Restart, true, QTime(1, 0)},
                                         {TimedPowerSlot::Restart, false, QTime(3, 0)},
                                         {TimedPowerSlot::Restart, true, QTime(5, 0)}};
        QCOMPARE(ReadSettings().powerSlots, back);
    }

    // A file that cannot be replaced: false with the reason naming the file, nothing written
    // (not even part of the keys).
    void failedWriteLeavesFile() {
        const QByteArray old = "[Main]\nShutdown1=-1\nShutTime1=06:00:00\n";
        writeAll(configPath(), old);
        // A file that is only readable makes replacing it fail.
        QVERIFY(QFile::setPermissions(configPath(), QFile::ReadOwner));
        Settings s;
        s.autorun = true;
        QString error;
        const bool ok = WriteSettings(s, &error);
        // Permissions are restored before the checks so the temporary folder can still be removed
        // if one fails.
        QVERIFY(QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(!ok);
        QVERIFY2(error.contains(configPath()), qPrintable(error));
        QCOMPARE(readAll(configPath()), old);
        // No temporary or leftover file may remain beside Config.ini.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{"Config.ini"});
    }

    // The window's save and the volume's save touch only their own keys.
    void volumeAndWindowKeepApart() {
        // Into an empty folder WriteVolume writes only the [Audio] section.
        QVERIFY(WriteVolume(123));
        QCOMPARE(readAll(configPath()), QByteArray("[Audio]\nVolume=123\n"));
        // WriteSettings keeps [Audio] and appends [Main] after a blank line.
        QVERIFY(WriteSettings(Settings(), nullptr));
        QCOMPARE(readAll(configPath()), "[Audio]\nVolume=123\n\n" + kWindowDefaults);
        // The volume is changed in place; [Main] stays as it was.
        QVERIFY(WriteVolume(65535));
        QCOMPARE(readAll(configPath()), "[Audio]\nVolume=65535\n\n" + kWindowDefaults);
        QCOMPARE(ReadSettings().volume, std::optional<quint32>(65535));
    }

    // The volume is written only when the file holds another text for it.
    void volumeWrittenOnlyWhenChanged_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("same") << QByteArray("[Audio]\nVolume=42 ; kept\n")
                              << QByteArray("[Audio]\nVolume=42 ; kept\n");
        QTest::newRow("other number") << QByteArray("[Audio]\nVolume=7 ; kept\n")
                                      << QByteArray("[Audio]\nVolume=42 ; kept\n");
        // 042 and 42 are the same number, but the text differs, so the file is rewritten.
        QTest::newRow("same number, other text")
            << QByteArray("[Audio]\nVolume=042\n") << QByteArray("[Audio]\nVolume=42\n");
    }
    void volumeWrittenOnlyWhenChanged() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        writeAll(configPath(), before);
        // A read-only file shows whether a write was tried: it would fail.
        QVERIFY(QFile::setPermissions(configPath(), QFile::ReadOwner));
        // With the file read-only, success means no write was tried, which should happen only when
        // the text already matches.
        const bool unchangedOk = WriteVolume(42);
        QVERIFY(QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(unchangedOk, before == after);
        // With writing allowed again, the value is written and the trailing comment is kept.
        QVERIFY(WriteVolume(42));
        QCOMPARE(readAll(configPath()), after);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_Settings)
#include "tst_Settings.moc"
