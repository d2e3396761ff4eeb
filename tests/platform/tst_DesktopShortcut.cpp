// Where the desktop launcher goes: the desktop folder the user-dirs file names (created when
// missing), else an existing ~/Desktop, else none; and the launcher file itself.

#include "platform/DesktopShortcut.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// init gives each test its own HOME and XDG_CONFIG_HOME inside a fresh temporary folder, so the
// real user's folders are never read or written.
class tst_DesktopShortcut : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    // Without an argument this returns the temporary home itself; otherwise it returns the given
    // path below it.
    QString home(const QString& sub = QString()) const {
        return sub.isEmpty() ? m_home->path() : m_home->path() + QLatin1Char('/') + sub;
    }

private slots:
    void init() {
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("HOME", m_home->path().toUtf8());
        qputenv("XDG_CONFIG_HOME", home(".config").toUtf8());
        // .config is made so a test can write user-dirs.dirs into it.
        QVERIFY(QDir().mkpath(home(".config")));
    }

    void desktopFolder_data() {
        QTest::addColumn<QByteArray>("userDirs"); // the XDG_DESKTOP_DIR line; empty: no file
        QTest::addColumn<bool>("desktopExists");  // ~/Desktop made beforehand
        QTest::addColumn<QString>("expected");    // below home; "-": none
        QTest::newRow("named, missing: created") << QByteArray("\"$HOME/桌面\"") << false << "桌面";
        QTest::newRow("named, present") << QByteArray("\"$HOME/Desk top\"") << true << "Desk top";
        // A desktop entry that names the home folder itself switches the desktop off, even though
        // "Desk top" exists.
        QTest::newRow("named as home: switched off") << QByteArray("\"$HOME/\"") << true << "-";
        QTest::newRow("not named, ~/Desktop present") << QByteArray() << true << "Desktop";
        QTest::newRow("not named, ~/Desktop missing") << QByteArray() << false << "-";
    }
    void desktopFolder() {
        QFETCH(QByteArray, userDirs);
        QFETCH(bool, desktopExists);
        QFETCH(QString, expected);
        if (!userDirs.isEmpty()) {
            QFile f(home(".config/user-dirs.dirs"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The desktop line follows a comment and another entry, so it must be found among
            // other lines. $HOME is written literally, to be expanded by the code under test.
            f.write("# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                    "XDG_DESKTOP_DIR=" +
                    userDirs + "\n");
        }
        if (desktopExists)
            QVERIFY(QDir().mkpath(userDirs.isEmpty() ? home("Desktop") : home("Desk top")));
        const QString folder = DesktopFolder();
        if (expected == "-") {
            QCOMPARE(folder, QString());
            // When no folder is returned, ~/Desktop must not have been created by the call.
            QVERIFY(!QFileInfo::exists(home("Desktop")) || desktopExists);
        } else {
            QCOMPARE(folder, home(expected));
            QVERIFY(QFileInfo(folder).isDir());
        }
    }

    void launcherWrittenAndRewritten() {
        const QString title = QStringLiteral("澄岚定时播放音乐软件");
        QString error;
        const QString path =
            WriteLauncher(home(), title, "V2017.6", "/opt/a b/timingplaymusic", QString(), &error);
        // The file name keeps only the version's first part. Example: title plus "V2017.6" gives
        // "澄岚定时播放音乐软件 V2017.desktop".
        QCOMPARE(path, home(title + " V2017.desktop"));
        // A second write with another program path must return the same path and replace the Exec
        // line, leaving one launcher.
        QVERIFY(WriteLauncher(home(), title, "V2017.6", "/opt/new/timingplaymusic", QString()) ==
                path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("Exec=\"/opt/new/timingplaymusic\""));
        QCOMPARE(QDir(home()).entryList({"*.desktop"}).size(), 1);

        // Writing into a folder that does not exist must return an empty path and set the error
        // text.
        QVERIFY(WriteLauncher(home("missing"), title, "V2017.6", "/opt/x", QString(), &error)
                    .isEmpty());
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_DesktopShortcut)
#include "tst_DesktopShortcut.moc"
