// The local copy's side of the campus's users and audit trail, on a small keyed Data.dll: the
// catch-up's users replace, add, change and delete local users by central id (the campus's row
// wins over a local one of the same name), in the same all-or-nothing transaction as the
// schedule; the audit rows are read in id order for the upload, none before the trail exists.

#include "TestDatabase.h"
#include "central/LocalCopy.h"
#include "core/storage/AccessSchema.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using Rows = QList<QStringList>;

// The local users as "id|name|role|hash", by id.
QStringList localUsers() {
    QStringList out;
    for (TSQLiteTable t = QueryTable(QStringLiteral(
             "select ID || '|' || UserName || '|' || Role || '|' || PasswordHash from tb_User"
             " order by ID"));
         !t.Eof(); t.Next())
        out << t.FieldAsString(0);
    return out;
}

} // namespace

class TestLocalCopyUsers : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_dir;

    std::unique_ptr<LocalCopy> copy() {
        CloseAllDatabases(); // the copy writes through a connection of its own
        return std::make_unique<LocalCopy>(GetDBFileName(kDataDbName), DatabaseKey(),
                                           QStringLiteral("甲"));
    }

private slots:
    // Two local users before every case: 本地 (id 1) and 张老师 (id 2).
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        SetDataFolderOverride(m_dir->path());
        QVERIFY(EnsureUserTable(TestDb()));
        QVERIFY(InsertSQL(QStringLiteral("insert into tb_User (ID, UserName, Role, PasswordHash)"
                                         " values (1, '本地', '管理', 'h1'),"
                                         " (2, '张老师', '查看', 'h2')")));
    }
    void cleanup() {
        CloseAllDatabases();
        SetDataFolderOverride(QString());
    }

    void usersApplied_data() {
        QTest::addColumn<Rows>("users"); // id, live, name, role, hash
        QTest::addColumn<bool>("full");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("first copy replaces the local users")
            << Rows{{"5", "t", "王老师", "操作", "h5"}} << true << QStringList{"5|王老师|操作|h5"};
        QTest::newRow("same name under another id")
            << Rows{{"7", "t", "张老师", "管理", "h7"}} << false
            << QStringList{"1|本地|管理|h1", "7|张老师|管理|h7"};
        QTest::newRow("same id, new role and hash")
            << Rows{{"2", "t", "张老师", "操作", "h9"}} << false
            << QStringList{"1|本地|管理|h1", "2|张老师|操作|h9"};
        QTest::newRow("deleted") << Rows{{"2", "f", "张老师", "查看", "h2"}} << false
                                 << QStringList{"1|本地|管理|h1"};
        QTest::newRow("deleted, then the name given to a new user")
            << Rows{{"2", "f", "张老师", "查看", "h2"}, {"8", "t", "张老师", "查看", "h8"}} << false
            << QStringList{"1|本地|管理|h1", "8|张老师|查看|h8"};
        QTest::newRow("none") << Rows{} << false
                              << QStringList{"1|本地|管理|h1", "2|张老师|查看|h2"};
    }
    void usersApplied() {
        QFETCH(Rows, users);
        QFETCH(bool, full);
        QFETCH(QStringList, expected);
        CentralChanges changes;
        changes.revision = 12;
        changes.users = users;
        changes.usersFull = full;
        auto local = copy();
        QString error;
        QVERIFY2(local->apply(changes, &error), qPrintable(error));
        bool followed = !full;
        QVERIFY(local->usersFollowed(&followed, &error));
        QCOMPARE(followed, full);
        qint64 revision = 0;
        QVERIFY(local->appliedRevision(&revision, &error));
        QCOMPARE(revision, 12);
        local.reset();
        QCOMPARE(localUsers(), expected);
    }

    // A failure anywhere in the catch-up (here: the schedule's tables are missing) keeps the
    // local users and the revision as they were.
    void failedCatchUpKeepsTheUsers() {
        CentralChanges changes;
        changes.full = true;
        changes.revision = 3;
        changes.users = {{"5", "t", "王老师", "操作", "h5"}};
        changes.usersFull = true;
        auto local = copy();
        QString error;
        QVERIFY(!local->apply(changes, &error));
        QVERIFY(!error.isEmpty());
        bool followed = true;
        qint64 revision = -1;
        QVERIFY(local->usersFollowed(&followed, &error));
        QVERIFY(!followed);
        QVERIFY(local->appliedRevision(&revision, &error));
        QCOMPARE(revision, 0);
        local.reset();
        QCOMPARE(localUsers(), (QStringList{"1|本地|管理|h1", "2|张老师|查看|h2"}));
    }

    // Before the first audit row there is nothing to send; then the rows after a mark, in id
    // order, with every column of the trail.
    void auditRowsAfterTheMark() {
        auto local = copy();
        QString error;
        qint64 last = -1;
        Rows rows{{"stale"}};
        QVERIFY2(local->lastAuditId(&last, &error), qPrintable(error));
        QCOMPARE(last, 0);
        QVERIFY(local->auditRowsAfter(0, 10, &rows, &error));
        QVERIFY(rows.isEmpty());
        local.reset();

        QVERIFY(EnsureAuditTable(TestDb()));
        for (const char* action : {"甲", "乙", "丙"})
            QVERIFY(InsertSQL(QStringLiteral("insert into tb_Audit (Time, UserName, Address,"
                                             " Action, Before, After) values ('2030-01-01"
                                             " 08:00:00', '张老师', '10.0.0.9', ?, '{}', NULL)"),
                              {QString::fromUtf8(action)}));
        local = copy();
        QVERIFY(local->lastAuditId(&last, &error));
        QCOMPARE(last, 3);
        QVERIFY(local->auditRowsAfter(1, 10, &rows, &error));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], (QStringList{"2", "2030-01-01 08:00:00", "张老师", "10.0.0.9", "乙", "{}",
                                       QString()}));
        QCOMPARE(rows[1].value(0), QStringLiteral("3"));
        QVERIFY(local->auditRowsAfter(1, 1, &rows, &error));
        QCOMPARE(rows.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLocalCopyUsers)
#include "tst_LocalCopyUsers.moc"
