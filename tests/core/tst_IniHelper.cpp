/*
 * Tests the INI helpers against a fresh temporary data folder: init creates it and points the
 * data-folder override at it, and cleanupTestCase clears the override. The checks cover which
 * config name is mapped into that folder, the string, bool and time readers with their defaults
 * and error results, and writes that edit the text in place. Random damaged texts are set with
 * IniSetValue and checked against what QSettings reads. Writes that fail must leave the old file
 * byte for byte, and hand edits must be seen by the next read. readAll and writeAll handle the raw
 * bytes the assertions compare.
 */
#include "core/storage/DataFolder.h"
#include "core/storage/IniHelper.h"
#include "core/storage/IniText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// A file that is missing or cannot be opened reads as empty bytes.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // Truncate makes the given bytes the whole file, whatever it held before.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

// Each test function gets its own folder through m_folder, so no file written by one test function
// is seen by another.
class tst_IniHelper : public QObject {
    Q_OBJECT

private:
    // A fresh data folder for every test function.
    std::unique_ptr<QTemporaryDir> m_folder;
    QString folder() const { return m_folder->path(); }
    QString configPath() const { return folder() + QStringLiteral("/Config.ini"); }

private slots:
    void init() {
        // Replacing the unique_ptr destroys the previous QTemporaryDir, which removes the previous
        // folder by default.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
        SetDataFolderOverride(folder());
    }
    // An empty path clears the override set in init.
    void cleanupTestCase() { SetDataFolderOverride(QString()); }

    void resolvesOnlyTheConfigName() {
        // Only the exact relative name "Data\\Config.ini" is mapped into the data folder. An
        // absolute path, and the same name in other letter case, come back unchanged.
        QCOMPARE(ResolveIniFileName(QStringLiteral("Data\\Config.ini")), configPath());
        QCOMPARE(ResolveIniFileName(QStringLiteral("/x/Data/Config.ini")),
                 QStringLiteral("/x/Data/Config.ini"));
        QCOMPARE(ResolveIniFileName(QStringLiteral("data\\config.ini")),
                 QStringLiteral("data\\config.ini"));
    }

    // One line of the file (empty: no file at all) and what each reader makes of it.
    void readers_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("string");
        QTest::addColumn<bool>("boolDefaultFalse");
        QTest::addColumn<bool>("boolDefaultTrue");
        QTest::addColumn<QTime>("time");

        // The time default is distinct from midnight, so a real default can be told apart from the
        // error result checked below.
        const QTime dflt(1, 2, 3);
        QTest::newRow("no file") << QByteArray() << "dflt" << false << true << dflt;
        QTest::newRow("other key")
            << QByteArray("[Main]\nOther=1\n") << "dflt" << false << true << dflt;
        QTest::newRow("other section")
            << QByteArray("[Extra]\nKey=1\n") << "dflt" << false << true << dflt;
        // "True" counts as neither true nor false for the bool reader, so the default stays in
        // both columns, while the string reader returns the text.
        QTest::newRow("True") << QByteArray("[Main]\nKey=True\n") << "True" << false << true
                              << dflt;
        // Both "1" and "-1" read as true; "0" gives false even with default true.
        QTest::newRow("1") << QByteArray("[Main]\nKey=1\n") << "1" << true << true << dflt;
        QTest::newRow("-1") << QByteArray("[Main]\nKey=-1\n") << "-1" << true << true << dflt;
        QTest::newRow("0") << QByteArray("[Main]\nKey=0\n") << "0" << false << false << dflt;
        // An empty value gives the empty string but the defaults for bool and time.
        QTest::newRow("empty") << QByteArray("[Main]\nKey=\n") << "" << false << true << dflt;
        QTest::newRow("7:05:00") << QByteArray("[Main]\nKey=7:05:00\n") << "7:05:00" << false
                                 << true << QTime(7, 5, 0);
        QTest::newRow("22:30:00") << QByteArray("[Main]\nKey=22:30:00\n") << "22:30:00" << false
                                  << true << QTime(22, 30, 0);
        QTest::newRow("abc") << QByteArray("[Main]\nKey=abc\n") << "abc" << false << true << dflt;
        // 25:00:00 is not a valid time, so the time default is returned.
        QTest::newRow("25:00:00") << QByteArray("[Main]\nKey=25:00:00\n") << "25:00:00" << false
                                  << true << dflt;
        // Blanks around "=" and after the value, and CRLF line ends, are stripped, so this reads
        // as "-1".
        QTest::newRow("CRLF, blanks")
            << QByteArray("[Main]\r\nKey = -1 \r\n") << "-1" << true << true << dflt;
    }
    void readers() {
        QFETCH(QByteArray, file);
        QFETCH(QString, string);
        QFETCH(bool, boolDefaultFalse);
        QFETCH(bool, boolDefaultTrue);
        QFETCH(QTime, time);
        // The "no file" row writes nothing, so the readers see no file at all.
        if (!file.isEmpty())
            writeAll(configPath(), file);
        const QString key = QStringLiteral("Key");
        QCOMPARE(IniReadString(kMainSection, key, QStringLiteral("dflt"), kConfigFileName), string);
        QCOMPARE(IniReadBool(kMainSection, key, false, kConfigFileName), boolDefaultFalse);
        QCOMPARE(IniReadBool(kMainSection, key, true, kConfigFileName), boolDefaultTrue);
        QCOMPARE(IniReadTime(kMainSection, key, QTime(1, 2, 3), kConfigFileName), time);
    }

    // A file that exists but cannot be read gives the error results, not the defaults.
    void unreadableFileGivesErrorResults() {
        // A folder at the file's path makes the file exist but unreadable.
        QVERIFY(QDir().mkdir(configPath())); // a folder where the file should be
        QCOMPARE(IniReadString(kMainSection, QStringLiteral("Key"), QStringLiteral("dflt"),
                               kConfigFileName),
                 QString());
        QCOMPARE(IniReadBool(kMainSection, QStringLiteral("Key"), true, kConfigFileName), false);
        QCOMPARE(IniReadTime(kMainSection, QStringLiteral("Key"), QTime(1, 2, 3), kConfigFileName),
                 QTime(0, 0, 0));
        QVERIFY(QDir().rmdir(configPath()));
    }

    // The file does not exist yet, so the first write creates it with a [Main] section.
    void writeCreatesKeepsOtherKeysAndCase() {
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("ShutTime1"),
                               QStringLiteral("22:30:00"), kConfigFileName));
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("Shutdown1"), QStringLiteral("-1"),
                               kConfigFileName));
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("ShutTime1"),
                               QStringLiteral("07:05:00"), kConfigFileName));
        const QByteArray text = readAll(configPath());
        QVERIFY2(text.contains("[Main]"), text);
        QVERIFY2(text.contains("ShutTime1=07:05:00"), text);
        QVERIFY2(text.contains("Shutdown1=-1"), text);
        // The second write to ShutTime1 replaced the first value rather than adding a second line.
        QVERIFY2(!text.contains("22:30:00"), text);
        QCOMPARE(
            IniReadString(kMainSection, QStringLiteral("ShutTime1"), QString(), kConfigFileName),
            QStringLiteral("07:05:00"));
        QCOMPARE(IniReadBool(kMainSection, QStringLiteral("Shutdown1"), false, kConfigFileName),
                 true);
    }

    // Any text written is read back unchanged.
    void writeRoundTrips_data() {
        QTest::addColumn<QString>("value");
        // Each value holds a character INI text treats specially: comma, semicolon, "=", quote,
        // backslash, "@", newline, blanks at the ends, empty, or non-ASCII.
        for (const char* v : {"22:30:00", "-1", "", "a,b", " blanks ", "semi;colon", "x=y",
                              "say \"hi\"", "back\\slash", "@at", "two\nlines", "中文"})
            QTest::newRow(v) << QString::fromUtf8(v);
    }
    void writeRoundTrips() {
        QFETCH(QString, value);
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("Key"), value, kConfigFileName));
        // The key written after Key would be read wrongly if Key's value spilled into the next
        // line, as "two\nlines" could.
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("After"), QStringLiteral("1"),
                               kConfigFileName));
        QCOMPARE(IniReadString(kMainSection, QStringLiteral("Key"), QStringLiteral("dflt"),
                               kConfigFileName),
                 value);
        QCOMPARE(IniReadString(kMainSection, QStringLiteral("After"), QString(), kConfigFileName),
                 QStringLiteral("1"));
    }

    // A write changes only the key's line (or adds one); comments, other sections, order and
    // line ends stay as they were.
    void writeEditsInPlace_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // Only the value is replaced; the trailing " ; old" after it and the comment line above
        // are kept.
        QTest::newRow("replace, comments kept")
            << QByteArray("; hand note\n[Main]\nAutorun=0\nShutTime1=06:00:00 ; old\n"
                          "Restart1=0\n[Database]\nDbKey=k\n")
            << QByteArray("; hand note\n[Main]\nAutorun=0\nShutTime1=22:30:00 ; old\n"
                          "Restart1=0\n[Database]\nDbKey=k\n");
        // The new key goes after the section's last key, before the blank line that precedes the
        // next section.
        QTest::newRow("added at end of its section")
            << QByteArray("[Main]\nAutorun=0\n\n[Database]\nDbKey=k")
            << QByteArray("[Main]\nAutorun=0\nShutTime1=22:30:00\n\n[Database]\nDbKey=k");
        // The file ends without a line end. The new section comes after a blank line, uses the
        // file's CRLF, and ends with a line end.
        QTest::newRow("new section, CRLF kept")
            << QByteArray("[Database]\r\nDbKey=k")
            << QByteArray("[Database]\r\nDbKey=k\r\n\r\n[Main]\r\nShutTime1=22:30:00\r\n");
        // Keys are matched case-sensitively, so "shuttime1" stays and a new ShutTime1 line is
        // added.
        QTest::newRow("key case as written")
            << QByteArray("[Main]\nshuttime1=1\n")
            << QByteArray("[Main]\nshuttime1=1\nShutTime1=22:30:00\n");
        // "[ Main ]" still matches Main, and the key's indent is kept while the blanks around "="
        // are dropped.
        QTest::newRow("blanks around key, indent kept")
            << QByteArray("[ Main ]\n  ShutTime1 = 1\n")
            << QByteArray("[ Main ]\n  ShutTime1=22:30:00\n");
    }
    void writeEditsInPlace() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        writeAll(configPath(), before);
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("ShutTime1"),
                               QStringLiteral("22:30:00"), kConfigFileName));
        QCOMPARE(readAll(configPath()), after);
    }

    // Damaged texts built at random from the pieces that matter to an INI reader (quotes and
    // escapes that run over line ends, comments, headers without "]", stray "="): setting one
    // key must make it read back and leave every other key that QSettings reads unchanged.
    void editOfDamagedText() {
        const QList<QByteArray> pieces{"[",         "]",       "Main", "Other", "General",
                                       "=",         ";",       "\"",   "\\",    "\n",
                                       "\r\n",      "\r",      " ",    "\t",    "x",
                                       "1",         ",",       "@",    "\xff",  QByteArray(1, '\0'),
                                       "ShutTime3", "[Main]\n"};
        // Writes the text to a file and collects every key QSettings reads from it, with its
        // value.
        auto keysOf = [](const QString& path, const QByteArray& text) {
            writeAll(path, text);
            const QSettings settings(path, QSettings::IniFormat);
            QMap<QString, QVariant> keys;
            for (const QString& k : settings.allKeys())
                keys.insert(k, settings.value(k));
            return keys;
        };
        // A fixed seed gives the same texts on each run, so a failure can be reproduced from its
        // round number.
        QRandomGenerator rng(20240501);
        for (int round = 0; round < 1500; ++round) {
            // One round in three starts from a well-formed [Main] with a key, so some edits land
            // in a real section.
            QByteArray text = rng.bounded(3) == 0 ? "[Main]\nShutdown1=-1\n" : "";
            // Each text has between 0 and 39 random pieces appended.
            const int count = rng.bounded(40);
            for (int i = 0; i < count; ++i)
                text += pieces[rng.bounded(int(pieces.size()))];
            const QByteArray edited =
                IniSetValue(text, QStringLiteral("Main"), QStringLiteral("ShutTime3"),
                            QStringLiteral("22:15:00"));
            const QString tag = QString::number(round);
            auto before = keysOf(folder() + "/a" + tag + ".ini", text);
            auto after = keysOf(folder() + "/b" + tag + ".ini", edited);
            // Percent-encoding keeps NUL, \xff and stray line ends readable in a failure message.
            const QString what = QStringLiteral("round %1\nbefore: %2\nafter:  %3")
                                     .arg(tag, QString::fromLatin1(text.toPercentEncoding()),
                                          QString::fromLatin1(edited.toPercentEncoding()));
            QVERIFY2(after.value(QStringLiteral("Main/ShutTime3")) == QStringLiteral("22:15:00"),
                     qPrintable(what));
            // ShutTime3 may already be in the damaged text, so it is removed from both maps and
            // only the other keys are compared.
            before.remove(QStringLiteral("Main/ShutTime3"));
            after.remove(QStringLiteral("Main/ShutTime3"));
            QVERIFY2(before == after, qPrintable(what));
        }
    }

    void writeToOtherFileName() {
        // A full path is used as given, not resolved into Config.ini.
        const QString other = folder() + QStringLiteral("/other.ini");
        QVERIFY(IniWriteString(QStringLiteral("Database"), QStringLiteral("DbKey"),
                               QStringLiteral("k"), other));
        QCOMPARE(
            IniReadString(QStringLiteral("Database"), QStringLiteral("DbKey"), QString(), other),
            QStringLiteral("k"));
        QVERIFY(!QFile::exists(configPath()));
    }

    // Each way a write can fail: false, and the old file is left exactly as it was.
    void failedWriteLeavesOldFile_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only folder") << "readOnlyFolder";
        QTest::newRow("read-only file") << "readOnlyFile";
        QTest::newRow("file size limit mid-write") << "sizeLimit";
        QTest::newRow("missing folder") << "missingFolder";
        QTest::newRow("folder at the file's path") << "folderAtPath";
    }
    void failedWriteLeavesOldFile() {
        QFETCH(QString, how);
        const QByteArray old = "[Main]\nShutdown1=-1\nShutTime1=06:00:00\n";
        writeAll(configPath(), old);
        QString fileName = kConfigFileName;
        QString value = QStringLiteral("12:00:00");
        // Running as root matters only for the read-only folder row.
        const bool root = ::geteuid() == 0;

        if (how == "readOnlyFolder" || how == "readOnlyFile") {
            const QString target = how == "readOnlyFolder" ? folder() : configPath();
            const auto saved = QFile::permissions(target);
            // A folder with only read and execute bits can be listed but no file can be created in
            // it; the file row leaves only the read bit.
            QVERIFY(QFile::setPermissions(target, how == "readOnlyFolder"
                                                      ? QFile::ReadOwner | QFile::ExeOwner
                                                      : QFile::ReadOwner));
            const bool ok =
                IniWriteString(kMainSection, QStringLiteral("ShutTime1"), value, fileName);
            // Permissions are restored before asserting, so a failed check does not leave the
            // folder unwritable for later tests.
            QVERIFY(QFile::setPermissions(target, saved));
            if (ok && root && how == "readOnlyFolder")
                QSKIP("running as root: permission bits do not stop writing into a folder; the "
                      "size-limit row covers a write that fails for root too");
            QVERIFY(!ok);
        } else if (how == "sizeLimit") {
            // The new file is larger than the process may write: the write stops part-way,
            // for root too. A writer that truncated the file first would leave half a file.
            value = QString(4000, QLatin1Char('x'));
            // With SIGXFSZ ignored, going past the size limit makes the write fail instead of
            // killing the process.
            auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
            rlimit saved{};
            QVERIFY(::getrlimit(RLIMIT_FSIZE, &saved) == 0);
            rlimit limit = saved;
            // A 4000-character value makes the new text larger than this 1024-byte soft limit.
            limit.rlim_cur = 1024;
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
            const bool ok =
                IniWriteString(kMainSection, QStringLiteral("ShutTime1"), value, fileName);
            // The limit and the handler are restored before QVERIFY, which would return early on
            // failure.
            QVERIFY(::setrlimit(RLIMIT_FSIZE, &saved) == 0);
            std::signal(SIGXFSZ, previousHandler);
            QVERIFY(!ok);
        } else if (how == "missingFolder") {
            fileName = folder() + QStringLiteral("/nowhere/Config.ini");
            QVERIFY(!IniWriteString(kMainSection, QStringLiteral("ShutTime1"), value, fileName));
            // A failed write must not create the missing folder.
            QVERIFY(!QFileInfo::exists(folder() + QStringLiteral("/nowhere")));
        } else if (how == "folderAtPath") {
            fileName = folder() + QStringLiteral("/sub.ini");
            QVERIFY(QDir().mkdir(fileName));
            QVERIFY(!IniWriteString(kMainSection, QStringLiteral("ShutTime1"), value, fileName));
            QVERIFY(QFileInfo(fileName).isDir());
            QVERIFY(QDir().rmdir(fileName));
        }
        // In every row the old bytes and the old value are untouched.
        QCOMPARE(readAll(configPath()), old);
        QCOMPARE(
            IniReadString(kMainSection, QStringLiteral("ShutTime1"), QString(), kConfigFileName),
            QStringLiteral("06:00:00"));
        // Nothing of the failed write is left behind to be written or read later.
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("Restart1"), QStringLiteral("0"),
                               kConfigFileName));
        QCOMPARE(
            IniReadString(kMainSection, QStringLiteral("ShutTime1"), QString(), kConfigFileName),
            QStringLiteral("06:00:00"));
        // No temporary or backup file is left beside Config.ini.
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"Config.ini"});
    }

    // A hand edit between two reads is seen by the second read, whether the edit changes
    // the file's size or not (an editor saves at least a moment later, so its time differs).
    void handEditIsSeen_data() {
        QTest::addColumn<QByteArray>("edited");
        // Shutdown1=-1 changes the size compared with the Shutdown1=0 just written; "1" keeps it.
        QTest::newRow("other size") << QByteArray("[Main]\nShutdown1=-1\n");
        QTest::newRow("same size") << QByteArray("[Main]\nShutdown1=1\n");
    }
    void handEditIsSeen() {
        QFETCH(QByteArray, edited);
        QVERIFY(IniWriteString(kMainSection, QStringLiteral("Shutdown1"), QStringLiteral("0"),
                               kConfigFileName));
        QCOMPARE(IniReadBool(kMainSection, QStringLiteral("Shutdown1"), true, kConfigFileName),
                 false);
        const QDateTime before = QFileInfo(configPath()).lastModified();
        // The wait gives the hand edit a later modification time than the write.
        QTest::qWait(20);
        writeAll(configPath(), edited);
        // Checks that the time really moved, so the second read is a real test of change
        // detection.
        QVERIFY(QFileInfo(configPath()).lastModified() > before);
        // Default false is used, so reading true proves the edited text was read.
        QCOMPARE(IniReadBool(kMainSection, QStringLiteral("Shutdown1"), false, kConfigFileName),
                 true);
    }

    // Our own rewrites of the same size in quick succession are all seen.
    void quickSameSizeRewritesAreSeen() {
        for (int i = 0; i < 50; ++i) {
            // "-1" and "00" have the same length, so every rewrite keeps the file size, and each
            // read must still return the latest value.
            const QString value = (i % 2) ? QStringLiteral("-1") : QStringLiteral("00");
            QVERIFY(
                IniWriteString(kMainSection, QStringLiteral("Autorun"), value, kConfigFileName));
            QCOMPARE(
                IniReadString(kMainSection, QStringLiteral("Autorun"), QString(), kConfigFileName),
                value);
        }
    }
};

QTEST_GUILESS_MAIN(tst_IniHelper)
#include "tst_IniHelper.moc"
