/*
 * Exercises the SQLite layer against a fresh data folder per test: the keyed database file and its
 * three tables, parameter binding, the loaders that fill plan, queue and holiday tables, and how
 * failures come back to the caller. Rows go in directly through Database::execute, and the tests
 * check the cells each loader derives. Errors come back as DbResult text or an error string, and
 * the prompter is checked to show no box was raised. TestDataFolder's init and cleanup bracket
 * every test, so no test sees another's rows.
 */
#include "TestDatabase.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

#include <QFile>
#include <QTest>

namespace {

// Binds nine values in column order with EndTime and MusicUrl fixed; a failed QVERIFY here records
// the failure but returns only from this helper, not from the calling test.
void insertPlan(Database& db, PlanKind kind, Status status, const QString& name,
                const QString& begin, const QString& limitBegin = "无限制",
                const QString& limitEnd = "无限制", const QString& playDate = "每天") {
    const QString sql = SqlLines({" insert into tb_Plan ",
                                  "(PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, "
                                  "MusicUrl, LimitBeginDate, LimitEndDate)",
                                  " values (?,?,?,?,?,?,?,?,?)"});
    QVERIFY(db.execute(sql, {KindText(kind), StatusText(status), name, playDate, begin, "23:59:59",
                             "/m/a b.mp3", limitBegin, limitEnd}));
}

} // namespace

class TestSqliteHelper : public QObject {
    Q_OBJECT
private:
    // Holds the per-test data folder and its database and prompter; init and cleanup must run as a
    // pair around each test.
    TestDataFolder m_folder;

private slots:
    void init() { m_folder.init(); }
    void cleanup() { m_folder.cleanup(); }

    // Opens explicitly so the file exists on disk before its path and header are checked.
    void createsKeyedDatabaseWithTables() {
        Database& db = m_folder.db();
        db.open();
        const QString path = db.path();
        QCOMPARE(path, m_folder.filePath("Data.dll"));
        QVERIFY(QFile::exists(path));
        // A freshly created database has every table present and empty.
        for (const char* t : {"tb_Plan", "tb_Holiday", "tb_Log"})
            QCOMPARE(db.query(QString("select * from %1").arg(t)).Count(), 0);
        // The file is not plain SQLite: its header is encrypted.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Only the first 16 bytes are read, enough to hold the plain SQLite header text if it were
        // there.
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));
    }

    // Each name holds quotes or SQL text that would break a statement built by splicing, so a
    // verbatim round trip shows values are bound.
    void quotesAndInjectionStoredVerbatim_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("apostrophe") << "School's Out";
        QTest::newRow("injection") << "x'); drop table tb_Plan; --";
        QTest::newRow("cjk and quotes") << "早操\"音乐\"'";
    }
    void quotesAndInjectionStoredVerbatim() {
        Database& db = m_folder.db();
        QFETCH(QString, name);
        insertPlan(db, PlanKind::Day, Status::Enabled, name, "08:00:00");
        bool exists = false;
        QVERIFY(db.exists(" select PlanName from tb_Plan where PlanName = ? ", {name}, &exists));
        QVERIFY(exists);
        // exists was true from the previous call, so checking false here shows the flag is written
        // on every call, not only set on a match.
        QVERIFY(
            db.exists(" select PlanName from tb_Plan where PlanName = ? ", {name + "x"}, &exists));
        QVERIFY(!exists);
        PlanTable list;
        QVERIFY(GetPlanList(db, list, PlanKind::Day));
        QCOMPARE(list.RowCount(), 1);
        QCOMPARE(list.GetCell(kPlanCellName, 0), name);
        QCOMPARE(list.GetCell(kPlanCellMusic, 0), QStringLiteral("/m/a b.mp3"));
        // Nothing in these steps may raise a prompt.
        QVERIFY(m_folder.prompter().all().isEmpty());
    }

    // Rows go in out of time order with one Week plan mixed in; the Day load keeps the disabled
    // plan, drops the Week one and sorts by begin time.
    void loadOrderNumberingAndLimitCell() {
        Database& db = m_folder.db();
        insertPlan(db, PlanKind::Day, Status::Enabled, "b", "08:00:00", "2024-05-01", "2024-06-30");
        insertPlan(db, PlanKind::Day, Status::Enabled, "a", "07:30:00");
        insertPlan(db, PlanKind::Day, Status::Disabled, "c", "12:00:00");
        insertPlan(db, PlanKind::Week, Status::Enabled, "w", "06:00:00");
        PlanTable list;
        QVERIFY(GetPlanList(db, list, PlanKind::Day));
        QCOMPARE(list.RowCount(), 3);
        const QStringList begins{"07:30:00", "08:00:00", "12:00:00"};
        for (int i = 0; i < 3; ++i) {
            // The number cell is the 1-based row position after sorting, not the stored ID.
            QCOMPARE(list.GetCell(kPlanCellNo, i), QString::number(i + 1));
            QCOMPARE(list.GetCell(kPlanCellBegin, i), begins[i]);
            QCOMPARE(list.GetCell(kPlanCellType, i), QStringLiteral("每天定时播放"));
            QCOMPARE(list.At(i).kind, PlanKind::Day);
        }
        // Both limits unlimited show the single word; set limits show "begin~end", e.g.
        // 2024-05-01~2024-06-30 for plan b at row 1.
        QCOMPARE(list.GetCell(kPlanCellLimitRange, 0), QStringLiteral("无限制"));
        QCOMPARE(list.GetCell(kPlanCellLimitRange, 1), QStringLiteral("2024-05-01~2024-06-30"));
        QCOMPARE(list.At(1).limitEnd, QDate(2024, 6, 30));
        QCOMPARE(list.At(2).status, Status::Disabled);
        QVERIFY(list.At(0).id > 0);
        QCOMPARE(list.GetCell(kPlanCellId, 0), QString::number(list.At(0).id));
        // A kind without plans empties its list.
        QVERIFY(GetPlanList(db, list, PlanKind::Month));
        QCOMPARE(list.RowCount(), 0);
    }

    // Of the five rows only the Once plans stored as Waiting or Playing come back; Done, Enabled
    // and the Day plan with Waiting are left out.
    void restoresPendingOneTimePlans() {
        Database& db = m_folder.db();
        insertPlan(db, PlanKind::Once, Status::Waiting, "future", "09:00:00", "无限制", "无限制",
                   "2099-01-01");
        insertPlan(db, PlanKind::Once, Status::Playing, "was playing", "08:00:00", "无限制",
                   "无限制", "2000-01-01");
        insertPlan(db, PlanKind::Once, Status::Done, "done", "07:00:00");
        insertPlan(db, PlanKind::Once, Status::Enabled, "enabled", "06:00:00");
        insertPlan(db, PlanKind::Day, Status::Waiting, "daily", "05:00:00");
        QueueTable queue;
        QVERIFY(GetOncePlayingList(db, queue));
        QCOMPARE(queue.RowCount(), 2);
        // The row dated 2000-01-01 comes before the one dated 2099-01-01, even though it was
        // inserted second.
        QCOMPARE(queue.GetCell(kPlanCellName, 0), QStringLiteral("was playing"));
        QCOMPARE(queue.GetCell(kPlanCellNo, 0), QStringLiteral("1"));
        QCOMPARE(queue.GetCell(kPlanCellName, 1), QStringLiteral("future"));
        QCOMPARE(queue.GetCell(kPlanCellNo, 1), QStringLiteral("2"));
        // Nothing plays at start-up, so a row stored as playing waits to be played again.
        QCOMPARE(queue.GetCell(kPlanCellStatus, 0), QStringLiteral("等待播放"));
        QCOMPARE(queue.At(0).plan.status, Status::Waiting);
        QCOMPARE(queue.At(0).plan.playDate, QDate(2000, 1, 1));
        // Each restored entry has an id of its own.
        QVERIFY(queue.At(0).entryId != 0 && queue.At(1).entryId != 0);
        QVERIFY(queue.At(0).entryId != queue.At(1).entryId);
        // A restored row shows its limits as a queued one does.
        QCOMPARE(queue.GetCell(kPlanCellLimitRange, 0), QStringLiteral("无限制"));
    }

    // 元旦 comes back first, ahead of 国庆 which was inserted before it, and its stored text 已禁用 maps
    // to Status::Disabled.
    void holidayList() {
        Database& db = m_folder.db();
        const QString sql = " insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) "
                            "values (?,?,?,?) ";
        QVERIFY(db.execute(sql, {"国庆", "已启用", "2024-10-01", "2024-10-07"}));
        QVERIFY(db.execute(sql, {"元旦", "已禁用", "2024-01-01", "2024-01-01"}));
        HolidayTable list;
        QVERIFY(GetHolidayList(db, list));
        QCOMPARE(list.RowCount(), 2);
        QCOMPARE(list.GetCell(kHolidayCellName, 0), QStringLiteral("元旦"));
        QCOMPARE(list.GetCell(kHolidayCellStatus, 0), QStringLiteral("已禁用"));
        QCOMPARE(list.GetCell(kHolidayCellEnd, 1), QStringLiteral("2024-10-07"));
        QCOMPARE(list.At(0).status, Status::Disabled);
        QCOMPARE(list.At(1).begin, QDate(2024, 10, 1));
    }

    // The message is expected as "Error executing SQL.\rError [1]: " then the statement in quotes
    // then SQLite's own text, and must never carry the key.
    void failingStatementGivesItsTextAndShowsNothing() {
        Database& db = m_folder.db();
        const QString sql = SqlLines({" insert into tb_Nothing (a) values (?) "});
        const DbResult result = db.execute(sql, {"x"});
        QVERIFY(!result);
        QCOMPARE(result.kind(), DbResult::Kind::Statement);
        QVERIFY(m_folder.prompter().all().isEmpty());
        const QString msg = result.error();
        QVERIFY2(msg.startsWith("Error executing SQL.\rError [1]: "), qPrintable(msg));
        QVERIFY(msg.contains("\"" + sql + "\": "));
        QVERIFY(msg.contains("no such table: tb_Nothing"));
        QVERIFY(!msg.contains(QString::fromLatin1(db.key())));
    }

    // A statement that is only a comment and line ends fails at prepare, with its own message
    // prefix.
    void emptyStatementCannotBePrepared() {
        Database& db = m_folder.db();
        const DbResult result = db.execute("  -- nothing\r\n");
        QVERIFY(!result);
        QVERIFY(result.error().startsWith("Could not prepare SQL statement."));
    }

    // The list is pre-filled with "old row" so a failed load can be seen to leave it untouched and
    // not stuck in update mode.
    void wrongKeyIsAnError() {
        Database& db = m_folder.db();
        db.open();
        insertPlan(db, PlanKind::Day, Status::Enabled, "kept", "08:00:00");
        db.close();
        Database wrongKey(db.path(), "another key");
        PlanTable list;
        Plan old;
        old.name = QStringLiteral("old row");
        list.Assign({old});
        QString error;
        QVERIFY(!GetPlanList(wrongKey, list, PlanKind::Day, &error));
        // Either SQLite wording for a wrong key is accepted; the key text itself must not appear.
        QVERIFY2(error.contains("not a database") || error.contains("encrypted"),
                 qPrintable(error));
        QVERIFY(!error.contains("another key"));
        QCOMPARE(list.GetCell(kPlanCellName, 0), QStringLiteral("old row"));
        QVERIFY(!list.InUpdate());
        // Every call reports the failed open in its result.
        const DbResult deleted = wrongKey.execute(" delete from tb_Plan ");
        QVERIFY(!deleted);
        QVERIFY(deleted.error().contains("not a database") ||
                deleted.error().contains("encrypted"));
        const TSQLiteTable table = wrongKey.query(" select * from tb_Plan ");
        // A failed query still yields a table, empty, whose result names the query as the failing
        // kind.
        QCOMPARE(table.result().kind(), DbResult::Kind::Query);
        QCOMPARE(table.Count(), 0);
        // The right key opens the same file again, with its row.
        QVERIFY(GetPlanList(db, list, PlanKind::Day));
        QCOMPARE(list.GetCell(kPlanCellName, 0), QStringLiteral("kept"));
    }

    // The settings file gives the key until TIMINGPLAY_DB_KEY is set, after which the environment
    // wins.
    void keyFromSettingsFile() {
        QFile ini(m_folder.filePath("Config.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Database]\nDbKey=from-settings\n");
        ini.close();
        QCOMPARE(DatabaseKey(), QByteArray("from-settings"));
        qputenv("TIMINGPLAY_DB_KEY", "from-env");
        QCOMPARE(DatabaseKey(), QByteArray("from-env"));
        // The data folder's database is made with it.
        QCOMPARE(Database::ForDataFolder()->key(), QByteArray("from-env"));
    }

    // First a missing table, then a table lacking the Status column; each gives its own error
    // text.
    void missingTableAndColumn() {
        Database& db = m_folder.db();
        db.open();
        QVERIFY(db.execute(" drop table tb_Holiday "));
        HolidayTable list;
        QString error;
        QVERIFY(!GetHolidayList(db, list, &error));
        QVERIFY(error.contains("no such table: tb_Holiday"));
        QVERIFY(db.execute(" create table tb_Holiday (ID integer primary key, HolidayName text, "
                           "BeginDate text) "));
        // The column check reports the exact missing field name.
        QVERIFY(!GetHolidayList(db, list, &error));
        QCOMPARE(error, QStringLiteral("Field not found in dataset: Status"));
        QVERIFY(m_folder.prompter().errors.isEmpty()); // returned to the caller, never shown
        QVERIFY(!list.InUpdate());
    }

    // 4096 bytes of 'x' stand where the database file should be; the load fails with some error
    // text.
    void damagedFileIsAnError() {
        Database& db = m_folder.db();
        QFile f(m_folder.filePath("Data.dll"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QString error;
        PlanTable list;
        QVERIFY(!GetPlanList(db, list, PlanKind::Day, &error));
        QVERIFY(!error.isEmpty());
        // The damaged file is never replaced.
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Reading the bytes back unchanged shows the failed open neither rewrote nor recreated the
        // file.
        QCOMPARE(f.readAll(), QByteArray(4096, 'x'));
    }

    // Field names match regardless of case; a NULL column and an unknown name both give an empty
    // string, the unknown one index -1.
    void fieldsByNameWithoutCase() {
        Database& db = m_folder.db();
        insertPlan(db, PlanKind::Day, Status::Enabled, "n", "08:00:00");
        TSQLiteTable t = db.query(" select ID, PlanName, NULL as Nothing from tb_Plan ");
        QCOMPARE(t.Count(), 1);
        QCOMPARE(t.FieldAsString("planname"), QStringLiteral("n"));
        // The ID is 1 because this is the first row in a fresh database.
        QCOMPARE(t.FieldAsString("id"), QStringLiteral("1"));
        QCOMPARE(t.FieldAsString("NOTHING"), QString());
        QCOMPARE(t.FieldIndex("Missing"), -1);
        QCOMPARE(t.FieldAsString("Missing"), QString());
        t.Next();
        // With a single row, one Next reaches the end.
        QVERIFY(t.Eof());
    }

    // Only plain digit strings pass; a leading space, a decimal point or trailing SQL are all
    // refused.
    void parseId_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("ok");
        QTest::newRow("number") << "42" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("injection") << "1 or 1=1" << false;
        QTest::newRow("blank") << " 4" << false;
        QTest::newRow("fraction") << "4.0" << false;
    }
    void parseId() {
        QFETCH(QString, cell);
        QFETCH(bool, ok);
        qint64 id = -1;
        QCOMPARE(ParseId(cell, &id), ok);
        if (ok)
            QCOMPARE(id, cell.toLongLong());
        // A command refuses the same cells, with the cell in its text and no box shown.
        const DbResult taken = TakeRowId(cell, &id);
        QCOMPARE(taken.ok(), ok);
        if (!ok) {
            QCOMPARE(taken.kind(), DbResult::Kind::BadRowId);
            QCOMPARE(taken.error(), "记录ID无效: " + cell);
        }
        QVERIFY(m_folder.prompter().all().isEmpty());
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestSqliteHelper)
#include "tst_SqliteHelper.moc"
