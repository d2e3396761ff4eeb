// Keyed copies of the data database: taken while a writer runs, checked before a restore, and
// put back whole or not at all.

#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "core/storage/Backup.h"

#include <sqlcipher/sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>

#include <atomic>
#include <thread>

namespace {

// The whole file, or empty bytes when it cannot be opened; the non-empty check on the stored file
// keeps two empty results from comparing equal.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A database of its own at `path`, keyed with `key`, holding `sql`.
bool makeDatabase(const QString& path, const QByteArray& key, const char* sql) {
    // Each step runs only if the one before succeeded, and the handle is closed in every case;
    // sqlite3_close accepts a null handle.
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
              sqlite3_key(db, key.constData(), int(key.size())) == SQLITE_OK &&
              sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

qint64 logRows() {
    return QueryTable(QStringLiteral("select count(*) as n from tb_Log"))
        .FieldAsString(0)
        .toLongLong();
}

} // namespace

class TestBackup : public QObject {
    Q_OBJECT

private slots:
    // A copy taken while another connection commits one log row after another holds every row
    // committed before the copy began, with no gap, and restores whole.
    void backupWhileAWriterRuns() {
        TempDataFolder data;
        QVERIFY(OpenDatabase());
        const QString dbFile = GetDBFileName(kDataDbName);
        const QByteArray key = DatabaseKey();
        std::atomic<int> committed{0};
        std::atomic<bool> stop{false};
        // The writer has its own connection with the same key and a 5 s busy timeout, so it waits
        // on locks rather than failing; only inserts that returned SQLITE_OK are counted.
        std::thread writer([&] {
            sqlite3* db = nullptr;
            sqlite3_open(QFile::encodeName(dbFile).constData(), &db);
            sqlite3_key(db, key.constData(), int(key.size()));
            sqlite3_busy_timeout(db, 5000);
            while (!stop) {
                if (sqlite3_exec(db,
                                 "insert into tb_Log (CreateTime, PlanType, Status, PlanName) "
                                 "values ('2026-12-13 08:00:00', 'x', 'y', 'z')",
                                 nullptr, nullptr, nullptr) == SQLITE_OK)
                    ++committed;
            }
            sqlite3_close(db);
        });
        // Fifty committed rows first, so the copy starts with real data behind it.
        while (committed < 50)
            QThread::msleep(1);
        // Read after the wait and before the copy starts, so each counted row was committed before
        // the copy began.
        const int before = committed;
        const QString copy = data.path() + QStringLiteral("/copy.dll");
        const DbResult done = BackupDatabase(TestDb(), copy);
        stop = true;
        writer.join();
        QVERIFY2(done.ok(), qPrintable(done.error()));
        // No leftover file with a .part suffix may remain beside the finished copy.
        QVERIFY(!QFile::exists(copy + QStringLiteral(".part")));
        QVERIFY(CheckBackupFile(TestDb(), copy).ok());
        // 0x0077 covers the group and other permission bits, so the copy must be readable by its
        // owner only.
        QCOMPARE(QFile::permissions(copy) & 0x0077, QFileDevice::Permissions());

        QVERIFY(logRows() > before); // the writer went on after the copy
        QVERIFY(RestoreDatabase(TestDb(), copy).ok());
        // At least every row counted before the copy; with max(ID) equal to the count, the IDs run
        // from 1 with none missing.
        const qint64 restored = logRows();
        QVERIFY2(restored >= before, qPrintable(QString::number(restored)));
        // Rows 1..n: what one read of the file saw, nothing torn.
        QCOMPARE(QueryTable(QStringLiteral("select max(ID) as m from tb_Log"))
                     .FieldAsString(0)
                     .toLongLong(),
                 restored);
    }

    // Another process writes through the program's own calls and says after each call which row
    // it stored; a copy taken meanwhile holds every row it had said so of before the copy
    // began.
    void backupWhileAnotherProcessWrites() {
        TempDataFolder data;
        QVERIFY(OpenDatabase());
        QProcess writer;
        // TPM_CRASH_WRITER is the helper's path; run name "b" makes its plans "rb-p<i>".
        writer.start(QStringLiteral(TPM_CRASH_WRITER), {data.path(), QStringLiteral("b")});
        QVERIFY(writer.waitForStarted(10000));
        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        // Reads until 60 lines have come, the helper has stopped, or 20 s have passed.
        while (out.count('\n') < 60 && waited.elapsed() < 20000 &&
               writer.state() == QProcess::Running) {
            writer.waitForReadyRead(20);
            out += writer.readAllStandardOutput();
        }
        // Only whole lines are promises.
        const QList<QByteArray> lines = out.left(out.lastIndexOf('\n')).split('\n');
        QVERIFY2(lines.size() >= 60, out.constData());
        const QString copy = data.path() + QStringLiteral("/copy.dll");
        const DbResult done = BackupDatabase(TestDb(), copy);
        // The helper is killed right after the copy, perhaps in the middle of a write; only lines
        // printed before the copy started count.
        writer.kill();
        writer.waitForFinished(10000);
        QVERIFY2(done.ok(), qPrintable(done.error()));

        QVERIFY(RestoreDatabase(TestDb(), copy).ok());
        const auto names = [](const char* sql) {
            QSet<QString> found;
            for (TSQLiteTable t = QueryTable(QString::fromLatin1(sql)); !t.Eof(); t.Next())
                found.insert(t.FieldAsString(0));
            return found;
        };
        const QSet<QString> plans = names("select PlanName from tb_Plan");
        const QSet<QString> logged = names("select PlanName from tb_Log");
        int promised = 0;
        for (const QByteArray& line : lines) {
            const QList<QByteArray> f = line.split(' ');
            // Only plan and log lines are checked; status update lines concern one plan and are
            // skipped.
            if (f.size() != 3 || (f[0] != "P" && f[0] != "L"))
                continue;
            // Rebuilds the name the helper gives its plans, "r<run>-p<i>".
            const QString name =
                QStringLiteral("r%1-p%2").arg(QString::fromLatin1(f[1]), QString::fromLatin1(f[2]));
            QVERIFY2((f[0] == "P" ? plans : logged).contains(name),
                     qPrintable(QStringLiteral("lost ") + QString::fromLatin1(line)));
            ++promised;
        }
        // Each round prints a plan and a log line and a status line only every third round, so 60
        // lines hold well over 30 of these.
        QVERIFY(promised >= 30);
    }

    // A restore puts back what the copy holds, and the lists read it.
    void restorePutsTheCopyBack() {
        TempDataFolder data;
        // StorePlan returns a positive value on success.
        QVERIFY(StorePlan(StoredPlan{PlanKind::Day, "早操", "每天", "07:30:00", "07:45:00",
                                     "/m/a.mp3"}) > 0);
        const QString copy = data.path() + QStringLiteral("/copy.dll");
        QVERIFY(BackupDatabase(TestDb(), copy).ok());
        QVERIFY(StorePlan(StoredPlan{PlanKind::Day, "午休", "每天", "12:00:00", "12:30:00",
                                     "/m/b.mp3"}) > 0);
        // The restore replaces the whole database, so the plan added after the copy is gone.
        QVERIFY(RestoreDatabase(TestDb(), copy).ok());
        PlanTable day;
        QVERIFY(GetPlanList(day, PlanKind::Day));
        QCOMPARE(day.RowCount(), 1);
        QCOMPARE(day.At(0).name, QStringLiteral("早操"));
    }

    // Each kind of bad candidate and the words its refusal message must contain.
    void restoreRefusesWhatIsNoCopy_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing"
                                 << "不是文件";
        QTest::newRow("a folder") << "folder"
                                  << "不是文件";
        QTest::newRow("text") << "text"
                              << "不是本程序的数据库，或密钥不对";
        QTest::newRow("another key") << "otherkey"
                                     << "不是本程序的数据库，或密钥不对";
        QTest::newRow("no plan tables") << "notables"
                                        << "缺少计划、节假日或运行日志表";
    }
    void restoreRefusesWhatIsNoCopy() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        TempDataFolder data;
        QVERIFY(StorePlan(StoredPlan{PlanKind::Day, "早操", "每天", "07:30:00", "07:45:00",
                                     "/m/a.mp3"}) > 0);
        // All connections are closed before the data file's bytes are read for the final compare.
        CloseAllDatabases();
        const QByteArray stored = fileBytes(GetDBFileName(kDataDbName));
        QVERIFY(!stored.isEmpty());
        const QString file = data.path() + QStringLiteral("/candidate.dll");
        // The "missing" kind creates nothing, so the path does not exist.
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(file));
        } else if (kind == "text") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a database at all\n");
        } else if (kind == "otherkey") {
            // The right tables under another key must be refused as unreadable.
            QVERIFY(makeDatabase(file, "another key",
                                 "create table tb_Plan(ID); create table tb_Holiday(ID); "
                                 "create table tb_Log(ID);"));
        } else if (kind == "notables") {
            // The right key but none of the plan, holiday or log tables.
            QVERIFY(makeDatabase(file, DatabaseKey(), "create table other(ID);"));
        }
        const DbResult refused = RestoreDatabase(TestDb(), file);
        QVERIFY(!refused.ok());
        QVERIFY2(refused.error().startsWith(QStringLiteral("备份文件无法使用: ")),
                 qPrintable(refused.error()));
        QVERIFY2(refused.error().contains(reason), qPrintable(refused.error()));
        // Every refusal leaves the data file exactly as it was, byte for byte.
        QCOMPARE(fileBytes(GetDBFileName(kDataDbName)), stored);
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_Backup.moc"
