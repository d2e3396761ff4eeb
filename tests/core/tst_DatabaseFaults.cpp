// The database under faults: missing, damaged or foreign files, a missing table, another
// process holding the lock, a read-only data folder and a full disk. Each fault gives a clear
// message, and nothing stored before it is lost.

#include "FakeClock.h"
#include "FakePrompter.h"
#include "TestDatabase.h"
#include "TmpfsMount.h"
#include "core/model/PlanStore.h"
#include "core/model/RunLog.h"
#include "core/model/ShowFailure.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "core/storage/WriteBatch.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kInsertPlan =
    SqlLines({QStringLiteral(" insert into tb_Plan (PlanType, Status, PlanName, PlayDate, "),
              QStringLiteral(" BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) "),
              QStringLiteral(" values(?,?,?,?,?,?,?,?,?)")});

// A daily plan from 08:00:00 to 08:05:00; its status is the row's.
Plan dailyPlan(const QString& name, Status status = Status::Enabled) {
    Plan p;
    p.id = 1;
    p.kind = PlanKind::Day;
    p.status = status;
    p.name = name;
    p.begin = QTime(8, 0);
    p.end = QTime(8, 5);
    p.music = QStringLiteral("/m/a.mp3");
    return p;
}

SqlParams planParams(const QString& name) {
    SqlParams params;
    for (const QString& field : PlanFields(dailyPlan(name)))
        params << field;
    return params;
}

// A statement run as a command runs it: a failure is shown, the outcome returned.
bool shown(Reporter& reporter, const DbResult& result) {
    ShowDbFailure(reporter, result);
    return result.ok();
}

bool insertPlan(Reporter& reporter, const QString& name) {
    return shown(reporter, InsertSQL(kInsertPlan, planParams(name)));
}

// Some rows in each of the three tables.
void seed(Reporter& reporter, int plans = 5) {
    for (int i = 0; i < plans; ++i)
        QVERIFY(insertPlan(reporter, QStringLiteral("plan %1").arg(i)));
    QVERIFY(InsertSQL(QStringLiteral(" insert into tb_Holiday (HolidayName, Status, BeginDate, "
                                     "EndDate) values(?,?,?,?)"),
                      {QStringLiteral("假期"), QStringLiteral("已启用"),
                       QStringLiteral("2024-05-01"), QStringLiteral("2024-05-05")}));
    QVERIFY(InsertSQL(QStringLiteral(" insert into tb_Log (CreateTime, PlanName, Status) "
                                     "values(?,?,?)"),
                      {QStringLiteral("2024-05-01 08:05:00"), QStringLiteral("plan 0"),
                       QStringLiteral("成功完成")}));
}

// The seeded rows, all of them, and a whole database.
void expectSeeded(int plans = 5) {
    QCOMPARE(QueryTable(QStringLiteral("PRAGMA integrity_check")).FieldAsString(0),
             QStringLiteral("ok"));
    TSQLiteTable t = QueryTable(QStringLiteral("select PlanName from tb_Plan order by ID"));
    QCOMPARE(t.Count(), plans);
    for (int i = 0; i < plans; ++i, t.Next())
        QCOMPARE(t.FieldAsString(0), QStringLiteral("plan %1").arg(i));
    QCOMPARE(QueryTable(QStringLiteral("select HolidayName from tb_Holiday")).FieldAsString(0),
             QStringLiteral("假期"));
    QCOMPARE(QueryTable(QStringLiteral("select count(*) from tb_Log")).FieldAsString(0),
             QStringLiteral("1"));
}

QByteArray fileHash(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result();
}

// The message of a query that fails, or empty when it ran.
QString queryFailure(const QString& sql, const SqlParams& params = {}) {
    return QueryTable(sql, params).result().error();
}

// A process that holds the database's write lock for ms milliseconds.
class LockHolder {
public:
    bool start(const QString& folder, int ms) {
        m_process.start(QStringLiteral(TPM_CRASH_WRITER),
                        {folder, QStringLiteral("lock"), QString::number(ms)});
        QElapsedTimer t;
        t.start();
        QByteArray out;
        while (!out.contains("LOCKED\n") && t.elapsed() < 15000 &&
               m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(50);
            out += m_process.readAllStandardOutput();
        }
        return out.contains("LOCKED\n");
    }
    bool finish() {
        return m_process.waitForFinished(20000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
};

} // namespace

class TestDatabaseFaults : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakePrompter> m_prompter;
    QString dataFolder() const { return m_dir->filePath(QStringLiteral("Data")); }
    QString dbPath() const { return GetDBFileName(kDataDbName); }

private slots:
    void init() {
        qunsetenv("TIMINGPLAY_DB_KEY");
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        SetDataFolderOverride(dataFolder());
        m_prompter = std::make_unique<FakePrompter>();
    }
    void cleanup() {
        CloseAllDatabases();
        m_prompter.reset();
        SetDataFolderOverride(QString());
        qunsetenv("TIMINGPLAY_DB_KEY");
        m_dir.reset();
    }

    // No database file (and no data folder): the first access creates it, keyed, with the three
    // empty tables, with a rollback journal and full syncs; nothing is shown.
    void missingFileIsCreated_data() {
        QTest::addColumn<bool>("folderExists");
        QTest::newRow("file missing") << true;
        QTest::newRow("file and data folder missing") << false;
    }
    void missingFileIsCreated() {
        QFETCH(bool, folderExists);
        if (folderExists)
            QVERIFY(QDir().mkpath(dataFolder()));
        QVERIFY(insertPlan(m_prompter->reporter, QStringLiteral("first")));
        for (const char* table : {"tb_Plan", "tb_Holiday", "tb_Log"})
            QVERIFY(queryFailure(QStringLiteral("select * from %1").arg(QLatin1String(table)))
                        .isEmpty());
        QCOMPARE(QueryTable(QStringLiteral("PRAGMA journal_mode")).FieldAsString(0),
                 QStringLiteral("delete"));
        QCOMPARE(QueryTable(QStringLiteral("PRAGMA synchronous")).FieldAsString(0),
                 QStringLiteral("2")); // FULL
        CloseAllDatabases();
        QVERIFY(QFile::exists(dbPath()));
        QCOMPARE(QueryTable(QStringLiteral("select PlanName from tb_Plan")).FieldAsString(0),
                 QStringLiteral("first"));
        QVERIFY(m_prompter->all().isEmpty());
    }

    // A database left in write-ahead mode with rows still in its log (as a process killed while
    // it ran in that mode leaves it) is converted on open: the rows are folded into the file,
    // the log is gone, and from then on the file alone holds everything.
    void writeAheadFileIsConverted() {
        seed(m_prompter->reporter, 3);
        QVERIFY(ExecuteSQL(QStringLiteral("PRAGMA journal_mode=WAL")));
        QVERIFY(insertPlan(m_prompter->reporter, QStringLiteral("in the log")));
        QVERIFY(QFileInfo(dbPath() + "-wal").size() > 0);
        // The two files as they are while the connection is open: the state after a kill.
        QTemporaryDir left;
        QVERIFY(left.isValid());
        const QString leftDb = left.filePath(QStringLiteral("Data.dll"));
        QVERIFY(QFile::copy(dbPath(), leftDb));
        QVERIFY(QFile::copy(dbPath() + "-wal", leftDb + "-wal"));
        CloseAllDatabases();

        SetDataFolderOverride(left.path());
        QCOMPARE(QueryTable(QStringLiteral("PRAGMA journal_mode")).FieldAsString(0),
                 QStringLiteral("delete"));
        QVERIFY(!QFile::exists(leftDb + "-wal"));
        CloseAllDatabases();
        // The file alone, copied away from its folder, holds the row that was in the log.
        QTemporaryDir alone;
        QVERIFY(QFile::copy(leftDb, alone.filePath(QStringLiteral("Data.dll"))));
        SetDataFolderOverride(alone.path());
        bool found = false;
        QVERIFY(RecordExists(QStringLiteral("select ID from tb_Plan where PlanName = ?"),
                             {QStringLiteral("in the log")}, &found));
        QVERIFY(found);
        CloseAllDatabases();
        SetDataFolderOverride(dataFolder());
        QVERIFY(m_prompter->all().isEmpty());
    }

    // A file that cannot be read as our database: every access fails with the engine's message,
    // a statement shows it once and gives false, and the file is never replaced or changed. A
    // file keyed with another key reads again with that key, whole.
    void unreadableFileIsKept_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expected"); // engine message in the error text
        QTest::newRow("random bytes") << "random"
                                      << "file is encrypted or is not a database";
        QTest::newRow("text file") << "text"
                                   << "file is encrypted or is not a database";
        QTest::newRow("first page zeroed") << "zeroHeader"
                                           << "file is encrypted or is not a database";
        QTest::newRow("a data page overwritten") << "middlePage"
                                                 << "";
        QTest::newRow("cut to half") << "truncated"
                                     << "";
        QTest::newRow("keyed with another key") << "otherKey"
                                                << "file is encrypted or is not a database";
    }
    void unreadableFileIsKept() {
        QFETCH(QString, damage);
        QFETCH(QString, expected);
        if (damage == "otherKey")
            qputenv("TIMINGPLAY_DB_KEY", "another key");
        if (damage == "middlePage" || damage == "truncated" || damage == "otherKey" ||
            damage == "zeroHeader") {
            seed(m_prompter->reporter, 400); // several pages of plans
            CloseAllDatabases();
            QVERIFY(!QFile::exists(dbPath() + "-wal")); // everything is in the file itself
        } else {
            QVERIFY(QDir().mkpath(dataFolder()));
        }
        qunsetenv("TIMINGPLAY_DB_KEY");

        QFile f(dbPath());
        if (damage == "random" || damage == "text") {
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray bytes(8192, '\0');
            QRandomGenerator rng(7);
            for (char& c : bytes)
                c = char(rng.bounded(256));
            f.write(damage == "random" ? bytes : QByteArray("[Main]\nnot a database\n"));
            f.close();
        } else if (damage == "zeroHeader" || damage == "middlePage") {
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 5 * 1024);
            // The header page, or a page in the middle of the plan rows.
            f.seek(damage == "zeroHeader" ? 0 : (f.size() / 2048) * 1024 + 100);
            f.write(QByteArray(damage == "zeroHeader" ? 1024 : 64, '\x5a'));
            f.close();
        } else if (damage == "truncated") {
            QVERIFY(f.resize(f.size() / 2));
        }
        const QByteArray before = fileHash(dbPath());

        // The plan list query, as the main window runs it.
        const QString failure =
            queryFailure(SqlLines({QStringLiteral(" select * "), QStringLiteral(" from tb_Plan "),
                                   QStringLiteral(" where PlanType = ?"),
                                   QStringLiteral(" order by BeginTime asc ")}),
                         {QStringLiteral("每天定时播放")});
        QVERIFY2(!failure.isEmpty(), "a damaged file read without an error");
        QVERIFY2(failure.contains(QRegularExpression(QStringLiteral("Error \\[\\d+\\]: "))),
                 qPrintable(failure));
        if (!expected.isEmpty())
            QVERIFY2(failure.contains(expected), qPrintable(failure));
        else
            QVERIFY2(failure.contains(QStringLiteral("malformed")) ||
                         failure.contains(QStringLiteral("not a database")),
                     qPrintable(failure));
        QVERIFY(!failure.contains(QStringLiteral("Lamp@WRH")));
        QVERIFY(!failure.contains(QStringLiteral("another key")));

        // A file that does not open: a statement shows one message and gives false.
        const bool opens = damage == "middlePage" || damage == "truncated";
        if (!opens) {
            QVERIFY(!insertPlan(m_prompter->reporter, QStringLiteral("never")));
            QCOMPARE(m_prompter->plains.size(), 1);
            QVERIFY(!queryFailure(QStringLiteral("select count(*) from tb_Log")).isEmpty());
        }
        CloseAllDatabases();
        QCOMPARE(fileHash(dbPath()), before);

        if (damage == "otherKey") {
            qputenv("TIMINGPLAY_DB_KEY", "another key");
            expectSeeded(400);
        }
    }

    // A table missing from an existing file: statements on it fail with "no such table", the
    // other tables keep their rows and take new ones, and the table is not made again.
    void missingTable_data() {
        QTest::addColumn<QString>("table");
        QTest::newRow("tb_Plan") << "tb_Plan";
        QTest::newRow("tb_Holiday") << "tb_Holiday";
        QTest::newRow("tb_Log") << "tb_Log";
    }
    void missingTable() {
        QFETCH(QString, table);
        seed(m_prompter->reporter);
        QVERIFY(ExecuteSQL(QStringLiteral("drop table ") + table));
        CloseAllDatabases();

        QVERIFY(!shown(m_prompter->reporter, ExecuteSQL(QStringLiteral(" delete from ") + table)));
        QCOMPARE(m_prompter->plains.size(), 1);
        QVERIFY2(m_prompter->plains.first().contains(QStringLiteral("no such table: ") + table),
                 qPrintable(m_prompter->plains.first()));
        QVERIFY(m_prompter->plains.first().startsWith(
            QStringLiteral("Error executing SQL.\rError [1]: ")));
        for (const QString& other :
             {QStringLiteral("tb_Plan"), QStringLiteral("tb_Holiday"), QStringLiteral("tb_Log")}) {
            if (other == table)
                continue;
            QVERIFY(QueryTable(QStringLiteral("select count(*) from ") + other)
                        .FieldAsString(0)
                        .toInt() >= 1);
        }
        if (table != "tb_Plan")
            QVERIFY(insertPlan(m_prompter->reporter, QStringLiteral("after")));
        CloseAllDatabases();
        QVERIFY(queryFailure(QStringLiteral("select * from ") + table).contains("no such table"));
    }

    // Another process holds the write lock. For 1 s the statement waits and succeeds; for 10 s
    // it gives up after the busy time-out with "database is locked", and the same statement
    // succeeds once the lock is gone. Reading goes on meanwhile.
    void lockedByAnotherProcess_data() {
        QTest::addColumn<int>("lockMs");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("locked for 1 s") << 1000 << true;
        QTest::newRow("locked for 10 s") << 10000 << false;
    }
    void lockedByAnotherProcess() {
        QFETCH(int, lockMs);
        QFETCH(bool, succeeds);
        seed(m_prompter->reporter);
        LockHolder holder;
        QVERIFY(holder.start(dataFolder(), lockMs));
        QCOMPARE(QueryTable(QStringLiteral("select count(*) from tb_Plan")).FieldAsString(0),
                 QStringLiteral("5"));
        QElapsedTimer waited;
        waited.start();
        const bool ok = insertPlan(m_prompter->reporter, QStringLiteral("plan 5"));
        qInfo("insert returned %s after %lld ms", ok ? "true" : "false", waited.elapsed());
        QCOMPARE(ok, succeeds);
        if (succeeds) {
            QVERIFY(m_prompter->plains.isEmpty());
        } else {
            QCOMPARE(m_prompter->plains.size(), 1);
            QVERIFY2(m_prompter->plains.first().contains(
                         QStringLiteral("Error [5]: database is locked")),
                     qPrintable(m_prompter->plains.first()));
        }
        QVERIFY(holder.finish());
        if (!succeeds)
            QVERIFY(insertPlan(m_prompter->reporter,
                               QStringLiteral("plan 5"))); // the caller may try again
        expectSeeded(6);
    }

    // The data folder on a read-only file system (a tmpfs remounted read-only, so that root is
    // stopped too): reading works, a statement fails with a clear message, and once the folder
    // is writable again every row is there and writes work. A database that does not exist
    // there is not created, with a clear message.
    void readOnlyDataFolder() {
        TmpfsMount mount(4096);
        if (!mount.isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (") + mount.error() + ")"));
        SetDataFolderOverride(mount.path());
        seed(m_prompter->reporter);
        CloseAllDatabases();
        QVERIFY2(mount.setReadOnly(true), qPrintable(mount.error()));

        const QString readFailure = queryFailure(QStringLiteral("select count(*) from tb_Plan"));
        const bool written = insertPlan(m_prompter->reporter, QStringLiteral("plan 5"));
        QVERIFY(!written);
        QCOMPARE(m_prompter->plains.size(), 1);
        const QString message = m_prompter->plains.first();
        qInfo("read: %s", readFailure.isEmpty() ? "ok" : qPrintable(readFailure));
        qInfo("write: %s", qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("readonly database")) ||
                     message.contains(QStringLiteral("unable to open database file")),
                 qPrintable(message));

        // Not there and not creatable: a clear error, nothing made.
        CloseAllDatabases();
        SetDataFolderOverride(mount.filePath(QStringLiteral("Data")));
        const QString createFailure = queryFailure(QStringLiteral("select * from tb_Plan"));
        QVERIFY2(createFailure.contains(mount.filePath(QStringLiteral("Data"))),
                 qPrintable(createFailure));
        QVERIFY(!QFile::exists(mount.filePath(QStringLiteral("Data"))));

        CloseAllDatabases();
        SetDataFolderOverride(mount.path());
        QVERIFY2(mount.setReadOnly(false), qPrintable(mount.error()));
        expectSeeded();
        QVERIFY(insertPlan(m_prompter->reporter, QStringLiteral("plan 5")));
        expectSeeded(6);
        CloseAllDatabases();
    }

    // A full disk (a 1 MB tmpfs filled up): writes fail with "database or disk is full" and
    // give false; everything that was written before and every write that returned true is
    // there; once space is free again writes work and the file is whole.
    void diskFull() {
        TmpfsMount mount(1024);
        if (!mount.isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (") + mount.error() + ")"));
        SetDataFolderOverride(mount.path());
        seed(m_prompter->reporter);
        // Fill what is left.
        QFile filler(mount.filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        // Leave a little room, so that some writes succeed before the disk is full.
        QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - 96 * 1024)));
        filler.close();

        int stored = 5;
        bool failed = false;
        const QString bulky = QString(2000, QLatin1Char('x'));
        for (int i = 0; i < 2000 && !failed; ++i) {
            // A long name fills pages quickly.
            SqlParams params = planParams(QStringLiteral("plan %1").arg(stored));
            params[6] = bulky;
            if (shown(m_prompter->reporter, InsertSQL(kInsertPlan, params)))
                ++stored;
            else
                failed = true;
        }
        QVERIFY2(failed, "the disk never filled");
        QVERIFY(stored > 5); // some writes went through before the disk was full
        QCOMPARE(m_prompter->plains.size(), 1);
        const QString message = m_prompter->plains.first();
        qInfo("after %d rows: %s", stored, qPrintable(message.left(120)));
        QVERIFY2(message.contains(QStringLiteral("database or disk is full")), qPrintable(message));

        // Still readable on the full disk, with every row that was confirmed.
        expectSeeded(stored);
        QVERIFY(QFile::remove(mount.filePath(QStringLiteral("filler"))));
        QVERIFY(insertPlan(m_prompter->reporter, QStringLiteral("plan %1").arg(stored)));
        CloseAllDatabases();
        expectSeeded(stored + 1);
        CloseAllDatabases();
    }

    // Ticks that each write a run-log row in their batch while the disk stays full: each tick
    // says once what failed (the row could not be written), never "no transaction is active".
    void diskFullTicks() {
        TmpfsMount mount(1024);
        if (!mount.isMounted())
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here (") + mount.error() + ")"));
        SetDataFolderOverride(mount.path());
        seed(m_prompter->reporter);
        QFile filler(mount.filePath(QStringLiteral("filler")));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();

        PlanLists lists{TestDb()};
        FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 5, 0)));
        RunLog log(lists, clock, m_prompter->reporter);
        const Plan plan = dailyPlan(QString(3000, 'x'), Status::Playing);
        for (int tick = 1; tick <= 3; ++tick) {
            {
                const WriteBatch batch(TestDb());
                QVERIFY(!log.WriteRunLog(plan, Status::Done));
            }
            const QStringList shown = m_prompter->all();
            QCOMPARE(shown.size(), tick);
            QVERIFY2(shown.last().contains(QStringLiteral("database or disk is full")) &&
                         shown.last().contains(QStringLiteral("tb_Log")),
                     qPrintable(shown.last()));
            for (const QString& message : shown)
                QVERIFY2(!message.contains(QStringLiteral("no transaction is active")),
                         qPrintable(message));
            clock.advance(1000);
        }
        QVERIFY(QFile::remove(mount.filePath(QStringLiteral("filler"))));
        expectSeeded();
        CloseAllDatabases();
    }

    // A table whose largest row ID (9223372036854775807) is taken accepts no further row, and
    // says so in plain words instead of "database or disk is full"; the other tables work on.
    void exhaustedRowId_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("message");
        QTest::newRow("run log") << "tb_Log" << QStringLiteral("运行日志的记录ID已用尽");
        QTest::newRow("plans") << "tb_Plan" << QStringLiteral("计划的记录ID已用尽");
        QTest::newRow("holidays") << "tb_Holiday" << QStringLiteral("假期的记录ID已用尽");
    }
    void exhaustedRowId() {
        QFETCH(QString, table);
        QFETCH(QString, message);
        seed(m_prompter->reporter);
        QVERIFY(ExecuteSQL(
            QStringLiteral("insert into %1 (ID) values (9223372036854775807)").arg(table)));

        PlanLists lists{TestDb()};
        FakeClock clock;
        RunLog log(lists, clock, m_prompter->reporter);
        const bool logged =
            log.WriteRunLog(dailyPlan(QStringLiteral("铃"), Status::Playing), Status::Done);
        Plan added = dailyPlan(QStringLiteral("新计划"));
        added.begin = QTime(9, 0);
        added.end = QTime(9, 5);
        added.music = QStringLiteral("/m/b.mp3");
        const bool planAdded = shown(m_prompter->reporter, PlanStore::AddPlan(TestDb(), added));
        const bool holidayAdded =
            shown(m_prompter->reporter,
                  PlanStore::AddHoliday(TestDb(), {0, Status::Enabled, QStringLiteral("新假期"),
                                                   QDate(2024, 10, 1), QDate(2024, 10, 7)}));
        QCOMPARE(logged, table != "tb_Log");
        QCOMPARE(planAdded, table != "tb_Plan");
        QCOMPARE(holidayAdded, table != "tb_Holiday");
        QCOMPARE(m_prompter->all().size(), 1);
        const QString shownText = m_prompter->all().first();
        QVERIFY2(shownText.contains(message), qPrintable(shownText));
        QVERIFY2(!shownText.contains(QStringLiteral("disk is full")), qPrintable(shownText));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFaults)
#include "tst_DatabaseFaults.moc"
