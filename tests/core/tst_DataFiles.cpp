// The data folder's files: private whatever the umask, exposed key files tightened with one
// notice, and a database file removed or replaced while the program runs taken up again at
// its path so that nothing written afterwards is lost.

#include "FakePrompter.h"
#include "TestDatabase.h"
#include "core/messages/Prompter.h"
#include "core/model/ShowFailure.h"
#include "core/storage/DataFolder.h"
#include "core/storage/IniHelper.h"
#include "core/storage/SqliteHelper.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

namespace {

unsigned modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0xffff; // no such file
    return st.st_mode & 07777;
}

// Sets the process umask for one scope.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

const QString kInsertLog = QStringLiteral(" insert into tb_Log (CreateTime, PlanName, Status) "
                                          "values(?,?,?)");

// A log row written as the run log writes it: a failure is shown, the outcome returned.
bool writeLog(Reporter& reporter, const QString& name) {
    const DbResult result = InsertSQL(
        kInsertLog, {QStringLiteral("2026-12-13 08:00:00"), name, QStringLiteral("成功完成")});
    ShowDbFailure(reporter, result);
    return result.ok();
}

QStringList logNames() {
    QStringList names;
    for (TSQLiteTable t = QueryTable(QStringLiteral("select PlanName from tb_Log order by ID"));
         !t.Eof(); t.Next())
        names << t.FieldAsString(0);
    return names;
}

void writeFile(const QString& path, const QByteArray& content, unsigned mode) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(content), content.size());
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

class TestDataFiles : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePrompter> m_prompter;
    std::unique_ptr<ShowTestDbNotices> m_notices;
    QString dataFolder() const { return m_dir->filePath(QStringLiteral("Data")); }
    QString dbPath() const { return GetDBFileName(kDataDbName); }
    QString configPath() const { return ResolveIniFileName(kConfigFileName); }

private slots:
    void init() {
        qunsetenv("TIMINGPLAY_DB_KEY");
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SetDataFolderOverride(dataFolder());
        m_prompter = std::make_unique<FakePrompter>();
        m_notices = std::make_unique<ShowTestDbNotices>();
    }
    void cleanup() {
        CloseAllDatabases();
        m_notices.reset();
        m_prompter.reset();
        SetDataFolderOverride(QString());
        m_dir.reset();
    }

    // Whatever the umask, the folder the program makes is 0700 and every file it writes there
    // (the database, its log or journal files while a write is open, the settings file) 0600.
    void createdFilesArePrivate_data() {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 077") << 077;
        QTest::newRow("umask 000") << 0;
    }
    void createdFilesArePrivate() {
        QFETCH(int, mask);
        const Umask scope{mode_t(mask)};
        // The automatic choice beside the program, and a folder named by hand whose parents
        // are missing too.
        const QString chosen =
            ChooseDataFolder(m_dir->filePath(QStringLiteral("program")), m_dir->filePath("user"));
        QCOMPARE(chosen, m_dir->filePath(QStringLiteral("program/Data")));
        QCOMPARE(modeOf(chosen), 0700u);
        const QString named = m_dir->filePath(QStringLiteral("a/b/Data"));
        QVERIFY(MakeDataFolder(named));
        QCOMPARE(modeOf(named), 0700u);

        SetDataFolderOverride(chosen);
        QVERIFY(IniWriteString(QStringLiteral("Audio"), QStringLiteral("Volume"),
                               QStringLiteral("1"), kConfigFileName));
        QVERIFY(ExecuteSQL(QStringLiteral("begin")));
        QVERIFY(writeLog(m_prompter->reporter, QStringLiteral("open write")));
        const QStringList files = QDir(chosen).entryList(QDir::Files | QDir::Hidden);
        QVERIFY2(files.contains(QStringLiteral("Data.dll")) &&
                     files.contains(QStringLiteral("Config.ini")) &&
                     (files.contains(QStringLiteral("Data.dll-wal")) ||
                      files.contains(QStringLiteral("Data.dll-journal"))),
                 qPrintable(files.join(QLatin1Char(' '))));
        for (const QString& name : files)
            QVERIFY2(modeOf(QDir(chosen).filePath(name)) == 0600u,
                     qPrintable(QStringLiteral("%1 has mode %2")
                                    .arg(name)
                                    .arg(modeOf(QDir(chosen).filePath(name)), 0, 8)));
        QVERIFY(ExecuteSQL(QStringLiteral("commit")));
        QVERIFY(m_prompter->all().isEmpty());
    }

    // Files left readable by others keep their mode unless they give the data away: the
    // database (its key is known to anyone who has the program) and a settings file holding
    // the key. Those are made private when the database is opened, with one notice naming them.
    void exposedKeyFilesTightened_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content"); // for Config.ini
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("expected");
        const QByteArray key = "[Database]\nDbKey=s3cret\n";
        const QByteArray volume = "[Audio]\nVolume=5\n";
        QTest::newRow("database readable by all") << "Data.dll" << QByteArray() << 0644 << 0600;
        QTest::newRow("database readable by group") << "Data.dll" << QByteArray() << 0640 << 0600;
        QTest::newRow("settings with the key") << "Config.ini" << key << 0644 << 0600;
        QTest::newRow("settings with the key, owner executable")
            << "Config.ini" << key << 0755 << 0700;
        QTest::newRow("settings without the key") << "Config.ini" << volume << 0644 << 0644;
        QTest::newRow("private settings with the key") << "Config.ini" << key << 0600 << 0600;
    }
    void exposedKeyFilesTightened() {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(int, mode);
        QFETCH(int, expected);
        QVERIFY(MakeDataFolder(dataFolder()));
        if (!content.isEmpty())
            writeFile(configPath(), content, 0600);
        QVERIFY(writeLog(m_prompter->reporter, QStringLiteral("before")));
        CloseAllDatabases();
        const QString path = QDir(dataFolder()).filePath(file);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);

        QCOMPARE(logNames(), QStringList{QStringLiteral("before")});
        QCOMPARE(modeOf(path), unsigned(expected));
        if (mode == expected) {
            QVERIFY(m_prompter->all().isEmpty());
        } else {
            QCOMPARE(m_prompter->errors.size(), 1);
            QVERIFY2(m_prompter->errors.first().contains(path), qPrintable(m_prompter->errors[0]));
        }
        // Said once: opening again finds nothing more to change.
        m_prompter->clear();
        CloseAllDatabases();
        QVERIFY(writeLog(m_prompter->reporter, QStringLiteral("again")));
        QVERIFY(m_prompter->all().isEmpty());
        // A rewrite of the settings file keeps the mode it has.
        if (!content.isEmpty()) {
            QVERIFY(IniWriteString(QStringLiteral("Audio"), QStringLiteral("Volume"),
                                   QStringLiteral("9"), kConfigFileName));
            QCOMPARE(modeOf(path), unsigned(expected));
        }
    }

    // A dangling link where the database should be is not followed to create the file.
    void danglingLinkAtTheDatabase() {
        QVERIFY(MakeDataFolder(dataFolder()));
        const QString target = m_dir->filePath(QStringLiteral("elsewhere.dll"));
        QVERIFY(QFile::link(target, dbPath()));
        QVERIFY(!writeLog(m_prompter->reporter, QStringLiteral("row")));
        QCOMPARE(m_prompter->plains.size(), 1);
        QVERIFY2(m_prompter->plains.first().contains(dbPath()), qPrintable(m_prompter->plains[0]));
        QVERIFY(!QFile::exists(target));
    }

    // The database file removed (alone or with its folder) or replaced by another one while
    // the connection is kept: the next statement notices it, says so once, and writes into
    // the file now at the path; a reopened program finds those rows there.
    void removedOrReplacedWhileRunning_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("word");           // in the notice
        QTest::addColumn<QStringList>("rowsBefore"); // in the file at the path afterwards
        QTest::newRow("file removed") << "remove file"
                                      << "删除" << QStringList();
        QTest::newRow("folder removed") << "remove folder"
                                        << "删除" << QStringList();
        QTest::newRow("replaced by a backup")
            << "replace"
            << "替换" << QStringList{QStringLiteral("in the backup")};
    }
    void removedOrReplacedWhileRunning() {
        QFETCH(QString, change);
        QFETCH(QString, word);
        QFETCH(QStringList, rowsBefore);

        // A backup made earlier, elsewhere, with the same key.
        const QString backupFolder = m_dir->filePath(QStringLiteral("backup"));
        SetDataFolderOverride(backupFolder);
        QVERIFY(writeLog(m_prompter->reporter, QStringLiteral("in the backup")));
        CloseAllDatabases();
        SetDataFolderOverride(dataFolder());

        QVERIFY(writeLog(m_prompter->reporter, QStringLiteral("before")));
        QCOMPARE(logNames(), QStringList{QStringLiteral("before")});
        const QString path = dbPath();
        if (change == QLatin1String("remove file"))
            QVERIFY(QFile::remove(path));
        else if (change == QLatin1String("remove folder"))
            QVERIFY(QDir(dataFolder()).removeRecursively());
        else
            QCOMPARE(::rename(QFile::encodeName(backupFolder + QStringLiteral("/Data.dll")),
                              QFile::encodeName(path)),
                     0);

        QVERIFY(writeLog(m_prompter->reporter, QStringLiteral("after 1")));
        QCOMPARE(m_prompter->errors.size(), 1);
        QVERIFY2(m_prompter->errors.first().contains(path) &&
                     m_prompter->errors.first().contains(word),
                 qPrintable(m_prompter->errors.first()));
        QVERIFY(writeLog(m_prompter->reporter, QStringLiteral("after 2")));
        const QStringList expected =
            rowsBefore + QStringList{QStringLiteral("after 1"), QStringLiteral("after 2")};
        QCOMPARE(logNames(), expected);
        QCOMPARE(m_prompter->all().size(), 1);

        // Everything written afterwards is in the file at the path, whole and private.
        CloseAllDatabases();
        QCOMPARE(logNames(), expected);
        QCOMPARE(QueryTable(QStringLiteral("PRAGMA integrity_check")).FieldAsString(0),
                 QStringLiteral("ok"));
        QCOMPARE(modeOf(path), 0600u);
        QCOMPARE(modeOf(dataFolder()), 0700u);
        QCOMPARE(m_prompter->all().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDataFiles)
#include "tst_DataFiles.moc"
