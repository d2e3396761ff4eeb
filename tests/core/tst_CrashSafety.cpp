// A writer process is killed (SIGKILL) at random moments while it stores plans, status updates
// and run-log rows; after every kill the database must pass its integrity check and hold every
// row whose call had returned. The writer prints a line only after the call returned, so each
// printed line is a row that must be there.

#include "FakePrompter.h"
#include "TestDatabase.h"
#include "core/model/uPlanData.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>

namespace {

// What the writers promised: plan names, the last update number per run, logged plan names.
struct Promises {
    QSet<QString> plans, logs;
    QHash<QString, int> lastUpdate; // run -> n of "u<n>"
    int lines = 0;
};

// Reads the complete lines of a killed writer; a line cut off by the kill promises nothing.
void takeLines(const QByteArray& out, Promises& promises) {
    const QList<QByteArray> lines = out.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) { // the last piece has no line feed
        const QList<QByteArray> f = lines.at(i).split(' ');
        if (f.size() != 3)
            continue;
        const QString run = QString::fromLatin1(f.at(1));
        const QString name = QStringLiteral("r%1-p%2").arg(run, QString::fromLatin1(f.at(2)));
        if (f.at(0) == "P")
            promises.plans.insert(name);
        else if (f.at(0) == "L")
            promises.logs.insert(name);
        else if (f.at(0) == "U")
            promises.lastUpdate[run] = f.at(2).toInt();
        else
            continue;
        ++promises.lines;
    }
}

QSet<QString> column(const QString& sql, const SqlParams& params = {}) {
    QSet<QString> out;
    for (TSQLiteTable t = QueryTable(sql, params); !t.Eof(); t.Next())
        out.insert(t.FieldAsString(0));
    return out;
}

} // namespace

class TestCrashSafety : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    FakePrompter m_prompter;
    QRandomGenerator m_rng{QRandomGenerator::global()->generate()};

    // Starts a writer on the folder and kills it once `killAfterFirstLine` ms have passed
    // since its first printed line (or `killAfterStart` ms after its start when that is >= 0).
    QByteArray runAndKill(const QString& folder, const QString& run, int killAfterStart,
                          int killAfterFirstLine) {
        QProcess p;
        p.setProgram(QStringLiteral(TPM_CRASH_WRITER));
        p.setArguments({folder, run});
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start();
        if (!p.waitForStarted(10000))
            return "not started";
        QByteArray out;
        if (killAfterStart >= 0) {
            QThread::msleep(killAfterStart);
        } else {
            QElapsedTimer t;
            t.start();
            while (!out.contains('\n') && t.elapsed() < 10000 && p.state() == QProcess::Running) {
                p.waitForReadyRead(20);
                out += p.readAllStandardOutput();
            }
            QThread::msleep(killAfterFirstLine);
        }
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished(10000);
        const QByteArray err = p.readAllStandardError();
        if (p.exitStatus() == QProcess::NormalExit) // the writer itself failed
            qWarning("writer ended by itself (%d): %s", p.exitCode(), err.constData());
        return out + p.readAllStandardOutput();
    }

    // The database as the next start of the program finds it.
    void verify(const Promises& promises) {
        CloseAllDatabases();
        QCOMPARE(QueryTable(QStringLiteral("PRAGMA integrity_check")).FieldAsString(0),
                 QStringLiteral("ok"));
        const QSet<QString> plans = column(QStringLiteral("select PlanName from tb_Plan"));
        const QSet<QString> logs =
            column(QStringLiteral("select PlanName from tb_Log where Status = ?"),
                   {QStringLiteral("成功完成")});
        for (const QString& name : promises.plans)
            QVERIFY2(plans.contains(name), qPrintable(QStringLiteral("lost plan ") + name));
        for (const QString& name : promises.logs)
            QVERIFY2(logs.contains(name), qPrintable(QStringLiteral("lost log row ") + name));
        for (auto it = promises.lastUpdate.cbegin(); it != promises.lastUpdate.cend(); ++it) {
            const QString status =
                QueryTable(QStringLiteral("select Status from tb_Plan where PlanName = ?"),
                           {QStringLiteral("r%1-p0").arg(it.key())})
                    .FieldAsString(0);
            // The returned update is there; one more may have landed just before the kill.
            const int stored = status.mid(1).toInt();
            QVERIFY2(stored == it.value() || stored == it.value() + 1,
                     qPrintable(QStringLiteral("run %1: status %2 after u%3 returned")
                                    .arg(it.key(), status)
                                    .arg(it.value())));
        }
        CloseAllDatabases();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        SetDataFolderOverride(m_dir.path());
    }
    void cleanupTestCase() {
        CloseAllDatabases();
        SetDataFolderOverride(QString());
    }

    // The main case: one database, many writer lives, killed while they write. A fifth of the
    // kills land while the writer starts and opens the database.
    void killedWriterLosesNothingReturned() {
        const int kills = qEnvironmentVariableIntValue("TPM_CRASH_KILLS") > 0
                              ? qEnvironmentVariableIntValue("TPM_CRASH_KILLS")
                              : 220;
        Promises promises;
        int killedWriting = 0; // runs killed after they had written something
        for (int run = 0; run < kills; ++run) {
            const bool early = m_rng.bounded(5) == 0;
            const QByteArray out =
                runAndKill(m_dir.path(), QString::number(run), early ? m_rng.bounded(80) : -1,
                           early ? 0 : m_rng.bounded(40));
            const int before = promises.lines;
            takeLines(out, promises);
            if (promises.lines > before)
                ++killedWriting;
            verify(promises);
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("after kill %1").arg(run + 1)));
        }
        qInfo("%d kills, %d returned calls checked (%lld plans, %lld log rows), %lld rows stored",
              kills, promises.lines, qlonglong(promises.plans.size()),
              qlonglong(promises.logs.size()),
              qlonglong(QueryTable(QStringLiteral("select count(*) from tb_Plan"))
                            .FieldAsString(0)
                            .toLongLong() +
                        QueryTable(QStringLiteral("select count(*) from tb_Log"))
                            .FieldAsString(0)
                            .toLongLong()));
        qInfo("%d of the writers were killed after they had written", killedWriting);
        QVERIFY(killedWriting >= kills / 2); // the kills did land among the writes
        CloseAllDatabases();
    }

    // The file users back up is Data.dll alone. A copy of it taken while a writer runs, at rest
    // between its writes, holds every row whose call had returned, without any other file.
    void copyOfTheFileAloneHoldsEveryReturnedRow() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess p;
        p.setProgram(QStringLiteral(TPM_CRASH_WRITER));
        p.setArguments({folder.path(), QStringLiteral("k"), QStringLiteral("step")});
        p.start();
        QVERIFY(p.waitForStarted(10000));
        Promises promises;
        QByteArray out;
        for (int round = 0; round < 12; ++round) {
            p.write("\n");
            const QByteArray done = "D k " + QByteArray::number(round) + '\n';
            QElapsedTimer t;
            t.start();
            while (!out.contains(done) && t.elapsed() < 10000 && p.state() == QProcess::Running) {
                p.waitForReadyRead(50);
                out += p.readAllStandardOutput();
            }
            QVERIFY2(out.contains(done), p.readAllStandardError().constData());
            takeLines(out, promises);

            QTemporaryDir copy;
            QVERIFY(QFile::copy(folder.filePath(QStringLiteral("Data.dll")),
                                copy.filePath(QStringLiteral("Data.dll"))));
            SetDataFolderOverride(copy.path());
            verify(promises);
            SetDataFolderOverride(m_dir.path());
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("copy after round %1").arg(round)));
        }
        QVERIFY(p.state() == QProcess::Running); // the copies were taken while it ran
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(promises.plans.size(), 12);
        QCOMPARE(promises.logs.size(), 12);
    }

    // A writer killed while it creates a new database: the next start finds either no file
    // (and creates it) or a whole database with its three tables, never half a one.
    void killedWhileCreatingTheDatabase() {
        for (int i = 0; i < 40; ++i) {
            QTemporaryDir fresh;
            QVERIFY(fresh.isValid());
            runAndKill(fresh.path(), QStringLiteral("c"), m_rng.bounded(120), 0);
            CloseAllDatabases();
            SetDataFolderOverride(fresh.path());
            QString failure;
            for (const char* table : {"tb_Plan", "tb_Holiday", "tb_Log"}) {
                const DbResult counted =
                    QueryTable(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
                        .result();
                if (!counted)
                    failure = counted.error();
            }
            CloseAllDatabases();
            SetDataFolderOverride(m_dir.path());
            QVERIFY2(failure.isEmpty(),
                     qPrintable(QStringLiteral("creation %1: ").arg(i) + failure));
        }
    }
};

QTEST_GUILESS_MAIN(TestCrashSafety)
#include "tst_CrashSafety.moc"
