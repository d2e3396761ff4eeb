// `timingplaymusic --add-user NAME ROLE` as a real process: the password comes from a pipe
// (one line), the user is stored with a hash of it, also while an engine runs on the folder;
// an unknown role, a taken name, an empty password or other arguments are refused with exit
// status 2 and nothing stored. An added user is audited as the command line.

#include "HeadlessProcess.h"
#include "TestDatabase.h"
#include "core/access/UserStore.h"
#include "core/model/AuditTrail.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"

#include <QTemporaryDir>
#include <QTest>

using namespace HeadlessProcess;

namespace {

// A code of -1 means the program did not start, did not finish in time, or crashed; in the first
// two cases both texts stay empty.
struct Run {
    int code = -1;
    QString out, errors;
};

// The input is written as the child's standard input, and the child is given 20 s to finish; a
// child that hangs is killed and yields a code of -1.
Run addUser(const QProcessEnvironment& env, const QStringList& args, const QByteArray& input) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(programPath(), QStringList{"--add-user"} + args);
    Run run;
    if (!p.waitForStarted(5000))
        return run;
    p.write(input);
    // Closing the pipe gives the child end-of-file, so its read of the password line returns even
    // when no newline or no byte at all was sent (the "no input" row).
    p.closeWriteChannel();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished(2000);
        return run;
    }
    // A crash gives -1 rather than whatever exit code the process reported.
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.errors = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The user of that name if the password is theirs, read through this process's connection.
std::optional<User> login(const QString& dataDir, const QString& name, const QByteArray& pw) {
    // The override points this process at the child's data folder only for the check; the
    // connection is closed and the override cleared afterwards, so no open database outlives the
    // call.
    SetDataFolderOverride(dataDir);
    std::optional<User> user;
    const bool read = UserStore::CheckLogin(TestDb(), name, pw, &user).ok();
    CloseAllDatabases();
    SetDataFolderOverride(QString());
    // A check that does not succeed, whatever its reason, yields no user.
    return read ? user : std::nullopt;
}

// The status of ListUsers is ignored, so a failed read counts as zero users.
int userCount(const QString& dataDir) {
    SetDataFolderOverride(dataDir);
    QList<User> users;
    UserStore::ListUsers(TestDb(), &users);
    CloseAllDatabases();
    SetDataFolderOverride(QString());
    return static_cast<int>(users.size());
}

} // namespace

class TestAddUser : public QObject {
    Q_OBJECT
private:
    // Holds the runtime folder for the whole test case, since XDG_RUNTIME_DIR points into it.
    QTemporaryDir m_home;

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        QVERIFY(makeRuntimeFolder(m_home.path()));
        qputenv("XDG_RUNTIME_DIR", m_home.filePath("runtime").toLocal8Bit());
    }

    void addsWhileEngineRuns() {
        QTemporaryDir data;
        const QProcessEnvironment env = environment(m_home.path(), data.path());
        QProcess engine;
        engine.setProcessEnvironment(env);
        engine.start(programPath(), {"--headless"});
        QVERIFY(engine.waitForStarted(5000));
        bool up = false;
        // Polls --status up to 50 times, 200 ms apart (about 10 s), until it exits 0, meaning the
        // engine answers.
        for (int tries = 0; tries < 50 && !up; ++tries) {
            up = status(env).code == 0;
            if (!up)
                QTest::qWait(200);
        }
        QVERIFY(up);

        // The piped line ends in a newline and holds an inner space. The checks below show the
        // newline is dropped and the space is kept.
        const Run run = addUser(env, {"张三", "操作"}, "春眠 不觉晓\n");
        QCOMPARE(run.code, 0);
        QCOMPARE(run.out, QStringLiteral("已添加用户 张三 (角色: 操作)\n"));
        // The password must be echoed on neither stream.
        QVERIFY(!run.out.contains("春眠") && !run.errors.contains("春眠"));
        QCOMPARE(status(env).code, 0); // the engine still runs
        // The engine is stopped before this process opens the folder itself.
        engine.terminate();
        QVERIFY(engine.waitForFinished(10000));

        const std::optional<User> user = login(data.path(), "张三", "春眠 不觉晓");
        QVERIFY(user);
        QCOMPARE(user->role, Role::Operator);
        QVERIFY(!login(data.path(), "张三", "春眠 不觉晓\n"));
        QVERIFY(!login(data.path(), "张三", "春眠"));

        // Audited as the command line, without the password's hash.
        SetDataFolderOverride(data.path());
        QList<AuditEntry> audit;
        QVERIFY(ListAudit(TestDb(), 10, &audit).ok());
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        // With a limit of 10, exactly one entry means the add is the only audited change.
        QCOMPARE(audit.size(), 1);
        QCOMPARE(audit[0].user, QStringLiteral("本机命令行"));
        QCOMPARE(audit[0].action, QStringLiteral("添加用户"));
        QVERIFY2(audit[0].after.contains(QStringLiteral("\"UserName\":\"张三\"")) &&
                     !audit[0].after.contains(QStringLiteral("argon2")),
                 qPrintable(audit[0].after));
    }

    // Every row must be refused with exit status 2, exactly this message on standard error, and
    // nothing on standard output.
    void refusals_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown role") << QStringList{"李四", "老板"} << QByteArray("pw\n")
                                      << "未知的角色: 老板 (可用的角色: 查看、操作、管理)\n";
        QTest::newRow("taken name")
            << QStringList{"王五", "查看"} << QByteArray("pw\n") << "用户已存在: 王五\n";
        QTest::newRow("empty password")
            << QStringList{"李四", "管理"} << QByteArray("\n") << "密码不能为空，未添加用户。\n";
        // An empty pipe is treated like an empty line.
        QTest::newRow("no input") << QStringList{"李四", "管理"} << QByteArray()
                                  << "密码不能为空，未添加用户。\n";
        QTest::newRow("bad name") << QStringList{" 李四", "管理"} << QByteArray("pw\n")
                                  << "用户名的开头和结尾不能有空格。\n";
        // A third argument is refused even when it matches the piped password.
        QTest::newRow("password argument")
            << QStringList{"李四", "管理", "pw"} << QByteArray("pw\n")
            << "用法: timingplaymusic --add-user 用户名 角色\n";
        QTest::newRow("no role") << QStringList{"李四"} << QByteArray("pw\n")
                                 << "用法: timingplaymusic --add-user 用户名 角色\n";
    }
    void refusals() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        QTemporaryDir data;
        const QProcessEnvironment env = environment(m_home.path(), data.path());
        // An admin named 王五 is stored first, so the "taken name" row has a clash and every row can
        // show the existing user was left as it was.
        QCOMPARE(addUser(env, {"王五", "管理"}, "first\n").code, 0);
        const Run run = addUser(env, args, input);
        QCOMPARE(run.code, 2);
        QCOMPARE(run.errors, message);
        QVERIFY(run.out.isEmpty());
        // One user who still logs in with "first" as Admin means the refused run neither added a
        // user nor overwrote the existing one.
        QCOMPARE(userCount(data.path()), 1);
        const std::optional<User> kept = login(data.path(), "王五", "first");
        QVERIFY(kept);
        QCOMPARE(kept->role, Role::Admin);
    }
};

QTEST_GUILESS_MAIN(TestAddUser)
#include "tst_AddUser.moc"
