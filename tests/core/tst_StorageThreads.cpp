#include "FakePrompter.h"
#include "core/storage/Backup.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "core/storage/WriteBatch.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <optional>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// A thread that runs the test's calls one at a time and keeps its connections in between.
class StorageThread {
public:
    StorageThread() : m_context(new QObject) {
        m_context->moveToThread(&m_thread);
        QObject::connect(&m_thread, &QThread::finished, m_context, &QObject::deleteLater);
        m_thread.start();
    }
    ~StorageThread() {
        m_thread.quit();
        m_thread.wait();
    }
    template <class F> auto run(F f) -> decltype(f()) {
        std::optional<decltype(f())> result;
        QMetaObject::invokeMethod(
            m_context, [&] { result.emplace(f()); }, Qt::BlockingQueuedConnection);
        return *result;
    }

private:
    QThread m_thread;
    QObject* m_context;
};

bool insertPlan(const QString& name, const QString& status = QStringLiteral("启用")) {
    return InsertSQL(QStringLiteral("insert into tb_Plan (PlanName, Status) values (?,?)"),
                     {name, status})
        .ok();
}

// -1 when the query fails.
int planCount(const QString& pattern = QStringLiteral("%")) {
    const TSQLiteTable t = QueryTable(
        QStringLiteral("select count(*) as n from tb_Plan where PlanName like ?"), {pattern});
    return t.result() ? t.FieldAsString(QStringLiteral("n")).toInt() : -1;
}

} // namespace

class TestStorageThreads : public QObject {
    Q_OBJECT
private:
    QTemporaryDir* m_dir = nullptr;
    FakePrompter* m_prompter = nullptr;

private slots:
    void init() {
        qunsetenv("TIMINGPLAY_DB_KEY");
        m_dir = new QTemporaryDir;
        SetDataFolderOverride(m_dir->path());
        m_prompter = new FakePrompter;
    }
    void cleanup() {
        CloseAllDatabases();
        delete m_prompter;
        delete m_dir;
        SetDataFolderOverride({});
    }

    // A batch belongs to the thread that opened it: another thread neither joins it nor sees
    // its rows before the commit, and that thread's commit moves this one's change stamp.
    void transactionsStayWithTheirThread() {
        StorageThread other;
        QVERIFY(OpenDatabase());
        {
            WriteBatch batch;
            QVERIFY(insertPlan(QStringLiteral("main")));
            QVERIFY(TransactionOpen());
            const auto seen = other.run([] {
                return std::make_tuple(TransactionOpen(), WriteBatch::Active(), planCount());
            });
            QCOMPARE(seen, std::make_tuple(false, false, 0));
        }
        QVERIFY(!TransactionOpen());
        QCOMPARE(other.run([] { return planCount(); }), 1);

        DbChangeStamp before, after;
        QVERIFY(ReadChangeStamp(&before));
        QVERIFY(other.run([] { return insertPlan(QStringLiteral("other")); }));
        QVERIFY(ReadChangeStamp(&after));
        QCOMPARE(after.opening, before.opening);
        QVERIFY(after.dataVersion != before.dataVersion);
        QCOMPARE(planCount(), 2);
    }

    // Threads writing in batches and reading back at the same time, each its own rows.
    void threadsQueryAndWriteAtOnce() {
        constexpr int kThreads = 4, kRounds = 5, kRows = 10;
        QVERIFY(OpenDatabase());
        std::vector<QStringList> failures(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &failed = failures[t]] {
                const QString prefix = QStringLiteral("t%1-").arg(t);
                const QString status = QStringLiteral("s%1").arg(t);
                for (int round = 0; round < kRounds; ++round) {
                    {
                        WriteBatch batch;
                        for (int i = 0; i < kRows; ++i)
                            if (!insertPlan(prefix + QString::number(round * kRows + i)))
                                failed << QStringLiteral("insert %1/%2").arg(round).arg(i);
                    }
                    if (TransactionOpen())
                        failed << QStringLiteral("transaction left open in round %1").arg(round);
                    QList<QStringList> rows;
                    if (const DbResult r = QueryFields(
                            QStringLiteral("select PlanName from tb_Plan where PlanName like ?"),
                            {prefix + QLatin1Char('%')}, {QStringLiteral("PlanName")}, &rows);
                        !r)
                        failed << r.error();
                    if (rows.size() != (round + 1) * kRows)
                        failed
                            << QStringLiteral("round %1 read %2 rows").arg(round).arg(rows.size());
                    for (const QStringList& row : rows)
                        if (!row.value(0).startsWith(prefix))
                            failed << QStringLiteral("foreign row ") + row.value(0);
                    if (const DbResult r = UpdateSQL(
                            QStringLiteral("update tb_Plan set Status = ? where PlanName like ?"),
                            {status, prefix + QLatin1Char('%')});
                        !r)
                        failed << r.error();
                    bool stale = true;
                    if (const DbResult r = RecordExists(
                            QStringLiteral("select ID from tb_Plan where PlanName like ? and "
                                           "Status <> ?"),
                            {prefix + QLatin1Char('%'), status}, &stale);
                        !r || stale)
                        failed << QStringLiteral("round %1 left rows not updated").arg(round);
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        for (int t = 0; t < kThreads; ++t)
            QCOMPARE(failures[t], QStringList());
        QCOMPARE(planCount(), kThreads * kRounds * kRows);
        for (int t = 0; t < kThreads; ++t) {
            bool exists = true;
            QVERIFY(RecordExists(QStringLiteral("select ID from tb_Plan where PlanName like ? and "
                                                "Status <> ?"),
                                 {QStringLiteral("t%1-%").arg(t), QStringLiteral("s%1").arg(t)},
                                 &exists));
            QVERIFY(!exists);
        }
    }

    // Threads other than the program's hand their connection on after each call: the next
    // one opens (and derives the key) no more, while the program's thread keeps its own.
    void idleConnectionsServeTheNextThread() {
        auto openingOnNewThread = [] {
            DbChangeStamp stamp;
            std::thread([&stamp] { ReadChangeStamp(&stamp); }).join();
            return stamp.opening;
        };
        DbChangeStamp own;
        QVERIFY(ReadChangeStamp(&own));
        const quint64 first = openingOnNewThread();
        QVERIFY(first != 0);
        QVERIFY(first != own.opening);
        QCOMPARE(openingOnNewThread(), first);
        CloseAllDatabases();
        QVERIFY(openingOnNewThread() != first);
    }

    // Nobody waits at a screen for another thread's statement, and a box opens on the
    // program's thread only: the notice of a removed file goes to the message center.
    void noticeOfAnotherThreadGoesToMessageCenter() {
        StorageThread other;
        QVERIFY(other.run([] { return OpenDatabase().ok(); }));
        QVERIFY(QFile::remove(GetDBFileName(kDataDbName)));
        QCOMPARE(other.run([] { return planCount(); }), 0);
        QTRY_COMPARE(m_prompter->reported().size(), 1);
        QVERIFY(m_prompter->reported().first().contains(QStringLiteral("在程序运行时被删除")));
        QCOMPARE(m_prompter->errors, QStringList());
    }

    // A restore on one thread closes the other threads' connections too: they read the
    // restored file, without a notice that it was replaced.
    void restoreReachesOtherThreadsQuietly() {
        StorageThread other;
        QVERIFY(insertPlan(QStringLiteral("kept")));
        const QString copy = m_dir->filePath(QStringLiteral("copy.dll"));
        QVERIFY(BackupDatabase(copy));
        QVERIFY(insertPlan(QStringLiteral("after the copy")));
        QCOMPARE(other.run([] { return planCount(); }), 2);
        QVERIFY(RestoreDatabase(copy));
        QCOMPARE(other.run([] { return planCount(); }), 1);
        QCOMPARE(planCount(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(m_prompter->reported(), QStringList());
        QCOMPARE(m_prompter->errors, QStringList());
    }

    // A connection inside a batch is closed only once the batch has committed.
    void closingWaitsForAnotherThreadsBatch() {
        StorageThread other;
        std::optional<WriteBatch> batch;
        QVERIFY(other.run([&batch] {
            batch.emplace();
            return insertPlan(QStringLiteral("first"));
        }));
        CloseAllDatabases();
        QVERIFY(other.run([&batch] {
            const bool inserted = insertPlan(QStringLiteral("second"));
            batch.reset();
            return inserted && !TransactionOpen();
        }));
        QCOMPARE(planCount(), 2);
        QCOMPARE(m_prompter->errors + m_prompter->plains, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestStorageThreads)
#include "tst_StorageThreads.moc"
