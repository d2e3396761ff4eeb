#include "TestDatabase.h"
#include "core/storage/Backup.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseNotices.h"
#include "core/storage/WriteBatch.h"

#include <QFile>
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

bool insertPlan(Database& db, const QString& name, const QString& status = QStringLiteral("启用")) {
    return db
        .execute(QStringLiteral("insert into tb_Plan (PlanName, Status) values (?,?)"),
                 {name, status})
        .ok();
}

// -1 when the query fails.
int planCount(Database& db, const QString& pattern = QStringLiteral("%")) {
    const TSQLiteTable t = db.query(
        QStringLiteral("select count(*) as n from tb_Plan where PlanName like ?"), {pattern});
    return t.result() ? t.FieldAsString(QStringLiteral("n")).toInt() : -1;
}

} // namespace

class TestStorageThreads : public QObject {
    Q_OBJECT
private:
    TestDataFolder m_folder;

private slots:
    void init() { m_folder.init(); }
    void cleanup() { m_folder.cleanup(); }

    // A batch belongs to the thread that opened it: another thread neither joins it nor sees
    // its rows before the commit, and that thread's commit moves this one's change stamp.
    void transactionsStayWithTheirThread() {
        Database& db = m_folder.db();
        StorageThread other;
        QVERIFY(db.open());
        {
            WriteBatch batch(db);
            QVERIFY(insertPlan(db, QStringLiteral("main")));
            QVERIFY(db.transactionOpen());
            const auto seen = other.run([&db] {
                return std::make_tuple(db.transactionOpen(), WriteBatch::Active(db), planCount(db));
            });
            QCOMPARE(seen, std::make_tuple(false, false, 0));
        }
        QVERIFY(!db.transactionOpen());
        QCOMPARE(other.run([&db] { return planCount(db); }), 1);

        DbChangeStamp before, after;
        QVERIFY(db.readChangeStamp(&before));
        QVERIFY(other.run([&db] { return insertPlan(db, QStringLiteral("other")); }));
        QVERIFY(db.readChangeStamp(&after));
        QCOMPARE(after.opening, before.opening);
        QVERIFY(after.dataVersion != before.dataVersion);
        QCOMPARE(planCount(db), 2);
    }

    // Threads writing in batches and reading back at the same time, each its own rows.
    void threadsQueryAndWriteAtOnce() {
        Database& db = m_folder.db();
        constexpr int kThreads = 4, kRounds = 5, kRows = 10;
        QVERIFY(db.open());
        std::vector<QStringList> failures(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &db, &failed = failures[t]] {
                const QString prefix = QStringLiteral("t%1-").arg(t);
                const QString status = QStringLiteral("s%1").arg(t);
                for (int round = 0; round < kRounds; ++round) {
                    {
                        WriteBatch batch(db);
                        for (int i = 0; i < kRows; ++i)
                            if (!insertPlan(db, prefix + QString::number(round * kRows + i)))
                                failed << QStringLiteral("insert %1/%2").arg(round).arg(i);
                    }
                    if (db.transactionOpen())
                        failed << QStringLiteral("transaction left open in round %1").arg(round);
                    QList<QStringList> rows;
                    if (const DbResult r = db.queryFields(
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
                    if (const DbResult r = db.execute(
                            QStringLiteral("update tb_Plan set Status = ? where PlanName like ?"),
                            {status, prefix + QLatin1Char('%')});
                        !r)
                        failed << r.error();
                    bool stale = true;
                    if (const DbResult r = db.exists(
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
        QCOMPARE(planCount(db), kThreads * kRounds * kRows);
        for (int t = 0; t < kThreads; ++t) {
            bool exists = true;
            QVERIFY(db.exists(QStringLiteral("select ID from tb_Plan where PlanName like ? and "
                                             "Status <> ?"),
                              {QStringLiteral("t%1-%").arg(t), QStringLiteral("s%1").arg(t)},
                              &exists));
            QVERIFY(!exists);
        }
    }

    // Threads other than the program's hand their connection on after each call: the next
    // one opens (and derives the key) no more, while the program's thread keeps its own.
    void idleConnectionsServeTheNextThread() {
        Database& db = m_folder.db();
        auto openingOnNewThread = [&db] {
            DbChangeStamp stamp;
            std::thread([&db, &stamp] { db.readChangeStamp(&stamp); }).join();
            return stamp.opening;
        };
        DbChangeStamp own;
        QVERIFY(db.readChangeStamp(&own));
        const quint64 first = openingOnNewThread();
        QVERIFY(first != 0);
        QVERIFY(first != own.opening);
        QCOMPARE(openingOnNewThread(), first);
        db.close();
        QVERIFY(openingOnNewThread() != first);
    }

    // Nobody waits at a screen for another thread's statement, and a box opens on the
    // program's thread only: the notice of a removed file goes to the message center.
    void noticeOfAnotherThreadGoesToMessageCenter() {
        Database& db = m_folder.db();
        ShowDatabaseNotices(db);
        StorageThread other;
        QVERIFY(other.run([&db] { return db.open().ok(); }));
        QVERIFY(QFile::remove(db.path()));
        QCOMPARE(other.run([&db] { return planCount(db); }), 0);
        QTRY_COMPARE(m_folder.prompter().reported().size(), 1);
        QVERIFY(
            m_folder.prompter().reported().first().contains(QStringLiteral("在程序运行时被删除")));
        QCOMPARE(m_folder.prompter().errors, QStringList());
    }

    // A restore on one thread closes the other threads' connections too: they read the
    // restored file, without a notice that it was replaced.
    void restoreReachesOtherThreadsQuietly() {
        Database& db = m_folder.db();
        StorageThread other;
        QVERIFY(insertPlan(db, QStringLiteral("kept")));
        const QString copy = m_folder.filePath(QStringLiteral("copy.dll"));
        QVERIFY(BackupDatabase(db, copy));
        QVERIFY(insertPlan(db, QStringLiteral("after the copy")));
        QCOMPARE(other.run([&db] { return planCount(db); }), 2);
        QVERIFY(RestoreDatabase(db, copy));
        QCOMPARE(other.run([&db] { return planCount(db); }), 1);
        QCOMPARE(planCount(db), 1);
        QCoreApplication::processEvents();
        QCOMPARE(m_folder.prompter().reported(), QStringList());
        QCOMPARE(m_folder.prompter().errors, QStringList());
    }

    // A connection inside a batch is closed only once the batch has committed.
    void closingWaitsForAnotherThreadsBatch() {
        Database& db = m_folder.db();
        StorageThread other;
        std::optional<WriteBatch> batch;
        QVERIFY(other.run([&db, &batch] {
            batch.emplace(db);
            return insertPlan(db, QStringLiteral("first"));
        }));
        db.close();
        QVERIFY(other.run([&db, &batch] {
            const bool inserted = insertPlan(db, QStringLiteral("second"));
            batch.reset();
            return inserted && !db.transactionOpen();
        }));
        QCOMPARE(planCount(db), 2);
        QCOMPARE(m_folder.prompter().errors + m_folder.prompter().plains, QStringList());
    }

    // Two databases in one process are two sets of connections: a transaction open on one
    // neither shows nor holds on the other, and closing one leaves the other's connections.
    void twoDatabasesAreIndependent() {
        Database& first = m_folder.db();
        Database second(m_folder.filePath(QStringLiteral("Second.dll")), first.key());
        StorageThread other;
        QVERIFY(insertPlan(second, QStringLiteral("second's")));
        {
            WriteBatch batch(first);
            QVERIFY(insertPlan(first, QStringLiteral("first's")));
            QVERIFY(first.transactionOpen());
            QVERIFY(WriteBatch::Active(first));
            QVERIFY(!second.transactionOpen());
            QVERIFY(!WriteBatch::Active(second));
            // A write on the second file while the first holds its write lock.
            QVERIFY(insertPlan(second, QStringLiteral("during the batch")));
        }
        QCOMPARE(planCount(first), 1);
        QCOMPARE(planCount(second), 2);

        // Which opening of the second file's connection a thread other than the program's uses.
        const auto borrowedOpening = [&other, &second] {
            return other.run([&second] {
                DbChangeStamp stamp;
                return second.readChangeStamp(&stamp) ? stamp.opening : 0;
            });
        };
        DbChangeStamp firstBefore, secondBefore, firstAfter, secondAfter;
        QVERIFY(first.readChangeStamp(&firstBefore));
        QVERIFY(second.readChangeStamp(&secondBefore));
        const quint64 borrowed = borrowedOpening();
        QVERIFY(borrowed != 0);
        first.close();
        QVERIFY(second.readChangeStamp(&secondAfter));
        QCOMPARE(secondAfter.opening, secondBefore.opening);
        QCOMPARE(borrowedOpening(), borrowed);
        QVERIFY(first.readChangeStamp(&firstAfter));
        QVERIFY(firstAfter.opening != firstBefore.opening);
        QCOMPARE(m_folder.prompter().errors + m_folder.prompter().reported(), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestStorageThreads)
#include "tst_StorageThreads.moc"
