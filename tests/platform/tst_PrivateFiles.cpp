// What the program makes stays private whatever the umask, and a Data.dll link leads the data
// nowhere else: under umask 000 the windowless engine makes every missing level above its data
// folder 0700 (and so do the autostart and desktop folders); a Data.dll link to a file outside
// the user's places is refused, one to a file of the user's own is followed and made private.

#include "HeadlessProcess.h"
#include "TestDatabase.h"
#include "core/PlaybackFixture.h"
#include "core/storage/SqliteHelper.h"
#include "platform/AutorunHelper.h"
#include "platform/DesktopShortcut.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Runs the engine for a moment and returns its standard error.
QString runEngineBriefly(const QProcessEnvironment& env) {
    QProcess engine;
    engine.setProcessEnvironment(env);
    engine.start(HeadlessProcess::programPath(), {"--headless"});
    if (!engine.waitForStarted(5000))
        return {};
    QTest::qWait(2000);
    engine.terminate();
    if (!engine.waitForFinished(10000))
        engine.kill();
    engine.waitForFinished(5000);
    return QString::fromUtf8(engine.readAllStandardError());
}

} // namespace

class TestPrivateFiles : public QObject {
    Q_OBJECT
private slots:
    void foldersMadeUnderOpenUmask() {
        QTemporaryDir home;
        QVERIFY(HeadlessProcess::makeRuntimeFolder(home.path()));
        const QString data = home.filePath(".local/share/timingplaymusic/Data");
        const mode_t old = ::umask(0);
        const auto restore = qScopeGuard([old] { ::umask(old); });
        const QString log = runEngineBriefly(HeadlessProcess::environment(home.path(), data));
        QVERIFY2(QFileInfo::exists(data + "/Data.dll"), qPrintable(log));
        for (const char* level : {".local", ".local/share", ".local/share/timingplaymusic",
                                  ".local/share/timingplaymusic/Data"})
            QVERIFY2(modeOf(home.filePath(level)) == 0700,
                     qPrintable(QStringLiteral("%1: %2").arg(level).arg(
                         modeOf(home.filePath(level)), 0, 8)));
        // The home folder was there already and keeps its mode.
        QCOMPARE(modeOf(home.path()), 0700u);

        // The autostart entry's folders, and the desktop folder the user-dirs file names.
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_CONFIG_HOME");
        QVERIFY(WriteRegString(QString(), "veltoTimingPlayMusic", "/usr/bin/timingplaymusic"));
        QCOMPARE(modeOf(home.filePath(".config")), 0700u);
        QCOMPARE(modeOf(home.filePath(".config/autostart")), 0700u);
        QFile dirs(home.filePath(".config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Work/Desk\"\n");
        dirs.close();
        QCOMPARE(DesktopFolder(), home.filePath("Work/Desk"));
        QCOMPARE(modeOf(home.filePath("Work")), 0700u);
        QCOMPARE(modeOf(home.filePath("Work/Desk")), 0700u);
    }

    void dataFileLink_data() {
        QTest::addColumn<bool>("insideHome");
        QTest::newRow("to a file outside the user's places") << false;
        QTest::newRow("to the user's own file in the home folder") << true;
    }

    // Data.dll links are treated as the settings file's: followed only to this user's file in the
    // home or data folder, and then made private like the file itself would be.
    void dataFileLink() {
        QFETCH(bool, insideHome);
        QTemporaryDir home, elsewhere, data;
        QVERIFY(HeadlessProcess::makeRuntimeFolder(home.path()));
        const QString target = (insideHome ? home.path() : elsewhere.path()) + "/shared.db";
        {
            TempDataFolder setup;
            QVERIFY(StorePlan({PlanKind::Day, QStringLiteral("链接里的计划"),
                               QStringLiteral("每天"), "23:59:00", "23:59:30", "/nowhere.mp3"}) >
                    0);
            CloseAllDatabases();
            QVERIFY(QFile::copy(QDir(setup.path()).filePath("Data.dll"), target));
        }
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0644), 0);
        QVERIFY(QFile::link(target, data.filePath("Data.dll")));

        const QString log =
            runEngineBriefly(HeadlessProcess::environment(home.path(), data.path()));
        QVERIFY2(QFileInfo(data.filePath("Data.dll")).isSymLink(), qPrintable(log));
        if (insideHome) {
            QCOMPARE(modeOf(target), 0600u);
            QVERIFY2(log.contains(QStringLiteral("已改为只有本用户可以访问")), qPrintable(log));
            QVERIFY2(!log.contains(QStringLiteral("已拒绝")), qPrintable(log));
        } else {
            QCOMPARE(modeOf(target), 0644u);
            QVERIFY2(log.contains(QStringLiteral("启动时: 已拒绝写入“%1”：它是符号链接")
                                      .arg(data.filePath("Data.dll"))),
                     qPrintable(log));
        }
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_PrivateFiles.moc"
