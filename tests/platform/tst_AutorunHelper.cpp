/*
 * Checks that WriteRegString and DeleteRegValue, called with the Run registry key path and a value
 * name, write and remove a Desktop Entry file named after the value in the autostart folder under
 * XDG_CONFIG_HOME. init gives each test a fresh temporary config folder and points the variable at
 * it, so AutostartFolder and AutostartEntryPath resolve inside that folder. The tests read the
 * file back and compare its Exec line: after a first write, after a rewrite and for paths needing
 * quoting. They also show that writes and deletes report failure when the autostart folder cannot
 * be made or the entry is a folder.
 */
#include "platform/AutorunHelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The key is passed as it stands; the entry file takes its name from kName.
const QString kKey = QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kName = QStringLiteral("veltoTimingPlayMusic");

QString readText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Returns the text after the first line starting with "Exec=", or an empty string when there is
// none, so a missing Exec line fails every comparison.
QString execLine(const QString& entry) {
    const QStringList lines = entry.split(QLatin1Char('\n'));
    for (const QString& line : lines)
        if (line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5);
    return {};
}

} // namespace

class tst_AutorunHelper : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_config;
    QString autostart() const { return m_config->path() + QStringLiteral("/autostart"); }
    QString entry() const { return autostart() + QStringLiteral("/veltoTimingPlayMusic.desktop"); }

private slots:
    void init() {
        // Replacing the pointer destroys the previous test's temporary folder, so no entry carries
        // over between tests.
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
        qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
    }

    void folderFollowsXdgConfigHome() {
        QCOMPARE(AutostartFolder(), autostart());
        QCOMPARE(AutostartEntryPath(kName), entry());
        // Unset, empty or relative: the home folder's .config.
        for (const QByteArray& value : {QByteArray(), QByteArray("relative/path")}) {
            qputenv("XDG_CONFIG_HOME", value);
            QCOMPARE(AutostartFolder(), QDir::homePath() + QStringLiteral("/.config/autostart"));
        }
    }

    void writeRewriteDelete() {
        // The autostart folder does not exist yet, so the write must create it.
        QVERIFY(!QFileInfo::exists(autostart()));
        QVERIFY(WriteRegString(kKey, kName, QStringLiteral("/opt/tpm/timingplaymusic")));
        QString text = readText(entry());
        QVERIFY2(text.startsWith(QStringLiteral("[Desktop Entry]\n")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\nType=Application\n")), qPrintable(text));
        // The path is quoted even though it holds nothing that needs quoting.
        QCOMPARE(execLine(text), QStringLiteral("\"/opt/tpm/timingplaymusic\""));

        // Written again with another path: one entry, the new path.
        QVERIFY(WriteRegString(kKey, kName, QStringLiteral("/usr/local/bin/tpm")));
        text = readText(entry());
        QCOMPARE(execLine(text), QStringLiteral("\"/usr/local/bin/tpm\""));
        // section('/', -1) keeps the file name, so the folder must hold that one file and nothing
        // else.
        QCOMPARE(QDir(autostart()).entryList(QDir::Files), QStringList{entry().section('/', -1)});

        QVERIFY(DeleteRegValue(kKey, kName));
        QVERIFY(!QFileInfo::exists(entry()));
        // A second delete finds nothing.
        QVERIFY(!DeleteRegValue(kKey, kName));
    }

    // The Exec line holds the path quoted as the Desktop Entry format requires: in double
    // quotes, with " ` $ \ escaped by a backslash and every backslash then doubled once more
    // for the string value, and % doubled.
    void execQuoting_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("blanks") << "/home/user/My Music Player/timingplaymusic"
                                << "\"/home/user/My Music Player/timingplaymusic\"";
        QTest::newRow("CJK") << "/opt/定时 播放/tpm"
                             << "\"/opt/定时 播放/tpm\"";
        // Worked example: $ first becomes \$ for the Exec rule, and that backslash is then doubled
        // for the string value, giving \\$; the C++ literal writes each backslash twice.
        QTest::newRow("dollar, backtick, quote") << "/opt/a$b`c\"d/tpm"
                                                 << "\"/opt/a\\\\$b\\\\`c\\\\\"d/tpm\"";
        QTest::newRow("backslash") << "/opt/a\\b/tpm"
                                   << "\"/opt/a\\\\\\\\b/tpm\"";
        QTest::newRow("percent") << "/opt/100%/tpm"
                                 << "\"/opt/100%%/tpm\"";
    }
    void execQuoting() {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QVERIFY(WriteRegString(kKey, kName, path));
        QCOMPARE(execLine(readText(entry())), exec);
    }

    void unwritableFolderFails() {
        // A file where the autostart folder should be: no folder can be made, even by root.
        QFile blocker(autostart());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The write fails and the blocking file is left as a file; a delete then finds no entry.
        QVERIFY(!WriteRegString(kKey, kName, QStringLiteral("/opt/tpm/timingplaymusic")));
        QVERIFY(QFileInfo(autostart()).isFile());
        QVERIFY(!DeleteRegValue(kKey, kName));
    }

    void entryThatIsAFolderIsNotDeleted() {
        // mkpath creates a folder at the entry's own path, so there is no file for either call to
        // write or remove.
        QVERIFY(QDir().mkpath(entry()));
        QVERIFY(!WriteRegString(kKey, kName, QStringLiteral("/opt/tpm")));
        QVERIFY(!DeleteRegValue(kKey, kName));
        QVERIFY(QFileInfo(entry()).isDir());
    }
};

QTEST_GUILESS_MAIN(tst_AutorunHelper)
#include "tst_AutorunHelper.moc"
