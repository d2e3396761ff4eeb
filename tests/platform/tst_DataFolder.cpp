// Where the data folder goes: beside a program run from its build or unpacked folder, never
// beside an installed program.

#include "core/storage/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class tst_DataFolder : public QObject {
    Q_OBJECT

private slots:
    // True rows name folders that installed programs run from; false rows name build or unpacked
    // folders.
    void systemProgramFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("system");
        QTest::newRow("package") << "/usr/bin" << true;
        // A trailing slash must not change the answer.
        QTest::newRow("trailing slash") << "/usr/bin/" << true;
        QTest::newRow("local install") << "/usr/local/bin" << true;
        QTest::newRow("not merged /bin") << "/bin" << true;
        QTest::newRow("games") << "/usr/games" << true;
        QTest::newRow("private program folder") << "/usr/lib/timingplaymusic" << true;
        // The dotted path resolves to /usr/bin, so it must be judged after the path is cleaned.
        QTest::newRow("dotted path into /usr/bin") << "/usr/share/../bin" << true;
        // Being under /usr/local is not enough: /usr/local/src is not a program folder.
        QTest::newRow("build under /usr/local/src") << "/usr/local/src/tpm/build" << false;
        QTest::newRow("build in home") << "/home/op/timingplaymusic/build" << false;
        // A plain string prefix test would take /usr/binaries for /usr/bin, so whole path
        // components must be compared.
        QTest::newRow("name only starts alike") << "/usr/binaries" << false;
        QTest::newRow("unpacked in /opt") << "/opt/tpm-unpacked" << false;
    }
    void systemProgramFolder() {
        QFETCH(QString, folder);
        QFETCH(bool, system);
        QCOMPARE(IsSystemProgramFolder(folder), system);
    }

    void besideProgramWhenItCanBeCreated() {
        QTemporaryDir program, user;
        // The first argument is the program's folder, the second the fallback. The result is a
        // cleaned path, the chosen folder is created, and the fallback is left untouched.
        const QString chosen = ChooseDataFolder(program.path(), user.filePath("Data"));
        QCOMPARE(chosen, QDir::cleanPath(program.filePath("Data")));
        QVERIFY(QFileInfo(chosen).isDir());
        QVERIFY(!QFileInfo::exists(user.filePath("Data")));
    }

    void userFolderWhenBesideCannotBeCreated() {
        QTemporaryDir program, user;
        // A file named Data blocks the folder (permissions would not stop a test run as root).
        QFile blocker(program.filePath("Data"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // Creating the folder beside the program fails here, so the fallback must be chosen and
        // created.
        const QString chosen = ChooseDataFolder(program.path(), user.filePath("Data"));
        QCOMPARE(chosen, QDir::cleanPath(user.filePath("Data")));
        QVERIFY(QFileInfo(chosen).isDir());
    }

    // Run as root, creating /usr/bin/Data would succeed: the rule must not even try.
    void installedProgramNeverWritesBesideItself() {
        const QString systemData = QStringLiteral("/usr/bin/Data");
        // If the folder already exists, a creation by the call could not be detected.
        if (QFileInfo::exists(systemData))
            QSKIP("/usr/bin/Data exists on this machine already");
        QTemporaryDir user;
        const QString chosen = ChooseDataFolder(QStringLiteral("/usr/bin"), user.filePath("Data"));
        const bool created = QFileInfo::exists(systemData);
        // The folder is removed before the check fails, so a failing run leaves nothing in
        // /usr/bin.
        if (created)
            QDir().rmdir(systemData);
        QVERIFY2(!created, "the data folder was created beside an installed program");
        QCOMPARE(chosen, QDir::cleanPath(user.filePath("Data")));
        QVERIFY(QFileInfo(chosen).isDir());
    }
};

QTEST_GUILESS_MAIN(tst_DataFolder)
#include "tst_DataFolder.moc"
