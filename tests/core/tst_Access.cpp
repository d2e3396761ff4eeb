// Users and what they may do: the role table, password hashes, the user store in the data
// database (its table added with the first user), and the slow-down after failed logins.

#include "FakeClock.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "core/access/LoginThrottle.h"
#include "core/access/PasswordHash.h"
#include "core/access/UserStore.h"
#include "core/storage/AccessSchema.h"

#include <QElapsedTimer>
#include <QTest>

// Registering the two enums as Qt metatypes lets QTest keep them in its test data; AccessAction is
// fetched as a data column in roleMay.
Q_DECLARE_METATYPE(Role)
Q_DECLARE_METATYPE(AccessAction)

class TestAccess : public QObject {
    Q_OBJECT

private slots:
    // Each row names an action and whether a Viewer, an Operator and an Admin may take it: viewers
    // may only view, operators add the playback controls, and only admins may see settings and
    // users or edit anything.
    void roleMay_data() {
        QTest::addColumn<AccessAction>("action");
        QTest::addColumn<bool>("viewer");
        // The column is named operator_ because operator is a C++ keyword.
        QTest::addColumn<bool>("operator_");
        QTest::addColumn<bool>("admin");
        // The lambda keeps each row on one line; the flags come in the order viewer, operator,
        // admin, matching the columns above.
        const auto row = [](const char* name, AccessAction a, bool v, bool o, bool m) {
            QTest::newRow(name) << a << v << o << m;
        };
        row("view", AccessAction::View, true, true, true);
        row("view settings", AccessAction::ViewSettings, false, false, true);
        row("view users", AccessAction::ViewUsers, false, false, true);
        row("play", AccessAction::Play, false, true, true);
        row("pause", AccessAction::Pause, false, true, true);
        row("stop", AccessAction::Stop, false, true, true);
        row("audition", AccessAction::Audition, false, true, true);
        row("dismiss", AccessAction::DismissMessages, false, true, true);
        row("volume", AccessAction::Volume, false, true, true);
        row("edit plans", AccessAction::EditPlans, false, false, true);
        row("edit holidays", AccessAction::EditHolidays, false, false, true);
        row("edit rules", AccessAction::EditRules, false, false, true);
        row("edit settings", AccessAction::EditSettings, false, false, true);
        row("edit users", AccessAction::EditUsers, false, false, true);
    }
    // Every row is checked against all three roles, so an action with no row here goes untested.
    void roleMay() {
        QFETCH(AccessAction, action);
        QFETCH(bool, viewer);
        QFETCH(bool, operator_);
        QFETCH(bool, admin);
        QCOMPARE(RoleMay(Role::Viewer, action), viewer);
        QCOMPARE(RoleMay(Role::Operator, action), operator_);
        QCOMPARE(RoleMay(Role::Admin, action), admin);
    }

    // Each role's text must go both ways: RoleText gives it and RoleFromText maps it back to the
    // same role.
    void roleTexts() {
        const QList<std::pair<Role, QString>> texts{
            {Role::Viewer, "查看"}, {Role::Operator, "操作"}, {Role::Admin, "管理"}};
        for (const auto& [role, text] : texts) {
            QCOMPARE(RoleText(role), text);
            QCOMPARE(RoleFromText(text), std::optional<Role>(role));
        }
        // Matching is exact: an empty string, a trailing space, the English word and a prefix of a
        // role's text all give no role.
        for (const QString& other : QStringList{"", "管理 ", "admin", "查"})
            QVERIFY2(!RoleFromText(other), qPrintable(other));
    }

    void hashAndVerify() {
        const QByteArray password = "春眠不觉晓 1234";
        QElapsedTimer timer;
        timer.start();
        const QByteArray first = HashPassword(password);
        // The time of one hash is only printed; nothing here fails on it.
        qInfo("one hash: %lld ms", timer.elapsed());
        const QByteArray second = HashPassword(password);
        // The prefix pins the algorithm and its parameters in the argon2 string format: argon2id,
        // version 19, 19456 KiB of memory, 2 passes, 1 lane.
        QVERIFY(first.startsWith("$argon2id$v=19$m=19456,t=2,p=1$"));
        QVERIFY(!first.contains(password));
        QVERIFY(first != second); // a salt of its own
        QVERIFY(VerifyPassword(first, password));
        QVERIFY(VerifyPassword(second, password));
        QVERIFY(!VerifyPassword(first, "春眠不觉晓 1235"));
        QVERIFY(!VerifyPassword(first, ""));
        // A password with one extra NUL byte must not match, so the check covers the whole byte
        // array and does not stop at a zero byte.
        QVERIFY(!VerifyPassword(first, password + '\0'));
        // An empty or malformed stored hash gives false rather than an error or a match.
        QVERIFY(!VerifyPassword("", password));
        QVERIFY(!VerifyPassword("not a hash", password));
        // Another kind of argon2 hash is no argon2id one.
        QByteArray argon2i = first;
        // Only the type tag changes; salt and digest stay the same, and the check must still
        // refuse the hash.
        argon2i.replace("$argon2id$", "$argon2i$");
        QVERIFY(!VerifyPassword(argon2i, password));
    }

    // The user table is added with the first user: a file before that stays as it was.
    void userStore() {
        // A fresh data folder per test means the database starts with no user table.
        TempDataFolder data;
        QVERIFY(OpenDatabase());
        bool present = true;
        // The flags start true so that each check proves the call wrote false through the pointer.
        QVERIFY(UserTablePresent(TestDb(), &present));
        QVERIFY(!present);
        bool exists = true;
        QVERIFY(UserStore::UserExists(TestDb(), "张三", &exists));
        QVERIFY(!exists);
        std::optional<User> user;
        // On a database without the user table, lookups succeed as calls and report no user; none
        // of them creates the table, as the second presence check shows.
        QVERIFY(UserStore::CheckLogin(TestDb(), "张三", "pw", &user));
        QVERIFY(!user);
        UserStore::LoginRecord record;
        QVERIFY(UserStore::FindLoginById(TestDb(), 1, &record));
        QVERIFY(!record.user);
        QVERIFY(UserTablePresent(TestDb(), &present));
        QVERIFY(!present);

        QVERIFY(UserStore::AddUser(TestDb(), "张三", Role::Operator, "pw-张三"));
        QVERIFY(UserStore::AddUser(TestDb(), "li", Role::Admin, "pw-li"));
        // A taken name is refused whatever the role or password, and the message names the user.
        const DbResult again = UserStore::AddUser(TestDb(), "张三", Role::Viewer, "other");
        QVERIFY(!again);
        QCOMPARE(again.error(), QStringLiteral("用户已存在: 张三"));
        // An empty password and a name with a leading space are both refused.
        QVERIFY(!UserStore::AddUser(TestDb(), "wang", Role::Viewer, ""));
        QVERIFY(!UserStore::AddUser(TestDb(), " wang", Role::Viewer, "x"));

        QList<User> users;
        // The list puts "li" before "张三", which is not the order they were added in.
        QVERIFY(UserStore::ListUsers(TestDb(), &users));
        QCOMPARE(users.size(), 2);
        QCOMPARE(users.at(0).name, QStringLiteral("li"));
        QCOMPARE(users.at(0).role, Role::Admin);
        QCOMPARE(users.at(1).name, QStringLiteral("张三"));
        QCOMPARE(users.at(1).role, Role::Operator);

        QVERIFY(UserStore::CheckLogin(TestDb(), "张三", "pw-张三", &user));
        QVERIFY(user);
        QCOMPARE(*user, users.at(1));
        // A wrong password and an unknown name both succeed as calls yet leave user empty, so
        // callers must test user, not the return value.
        QVERIFY(UserStore::CheckLogin(TestDb(), "张三", "pw-li", &user));
        QVERIFY(!user);
        QVERIFY(UserStore::CheckLogin(TestDb(), "nobody", "pw-li", &user));
        QVERIFY(!user);

        // By id: the same user and hash as by name; an id of nobody gives none.
        UserStore::LoginRecord byName;
        QVERIFY(UserStore::FindLogin(TestDb(), "张三", &byName));
        QVERIFY(UserStore::FindLoginById(TestDb(), users.at(1).id, &record));
        QCOMPARE(record.user, std::optional<User>(users.at(1)));
        QCOMPARE(record.hash, byName.hash);
        QVERIFY(UserStore::MatchLogin(record, "pw-张三"));
        // With positive ids the sum is larger than either, so with only two users it names nobody;
        // the record then has neither user nor hash.
        QVERIFY(UserStore::FindLoginById(TestDb(), users.at(0).id + users.at(1).id, &record));
        QVERIFY(!record.user);
        QVERIFY(record.hash.isEmpty());

        // Only the hash is stored.
        const TSQLiteTable stored = QueryTable("select PasswordHash from tb_User");
        QCOMPARE(stored.Count(), 2);
        QVERIFY(stored.FieldAsString(0).startsWith("$argon2id$"));
        QVERIFY(!stored.FieldAsString(0).contains("pw-"));
    }

    // Refused: empty names, leading or trailing spaces, more than 64 characters, and control or
    // line-breaking characters such as line feed, escape and the Unicode line separator. Inner
    // spaces and non-Latin text pass.
    void nameRefusal_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "张三" << false;
        QTest::newRow("inner space") << "Zhang San" << false;
        QTest::newRow("64") << QString(64, 'a') << false;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("leading space") << " a" << true;
        QTest::newRow("trailing space") << "a " << true;
        QTest::newRow("65") << QString(65, 'a') << true;
        QTest::newRow("line feed") << "a\nb" << true;
        QTest::newRow("escape") << "a\x1b[2Jb" << true;
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) << true;
    }
    void nameRefusal() {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        // NameRefusal returns a reason; an empty reason means the name is accepted.
        QCOMPARE(!UserStore::NameRefusal(name).isEmpty(), refused);
    }

    // Three free failures, then 1 s, 2 s, 4 s ... up to the cap; per account and per address.
    void loginSlowDown() {
        // FakeClock moves only on advance, so every expected retry time can be compared exactly.
        FakeClock clock;
        LoginThrottle throttle(clock);
        const QString account = "张三", address = "192.0.2.7";
        // The first kFreeFailures failures leave no wait; the wait begins after the last of them.
        for (int i = 0; i < LoginThrottle::kFreeFailures; ++i) {
            QVERIFY(!throttle.retryAfter(account, address).isValid());
            throttle.failed(account, address);
        }
        QCOMPARE(throttle.retryAfter(account, address), clock.now().addMSecs(1000));
        // Another address for the account, another account from the address: both wait too.
        QCOMPARE(throttle.retryAfter(account, "198.51.100.1"), clock.now().addMSecs(1000));
        QCOMPARE(throttle.retryAfter("li", address), clock.now().addMSecs(1000));
        // A pair that shares neither the account nor the address is not held back.
        QVERIFY(!throttle.retryAfter("li", "198.51.100.1").isValid());
        // At 999 ms the wait still holds; at exactly 1000 ms it is over, so a retry time equal to
        // now counts as passed.
        clock.advance(999);
        QVERIFY(throttle.retryAfter(account, address).isValid());
        clock.advance(1);
        QVERIFY(!throttle.retryAfter(account, address).isValid());

        // Each further failure doubles the delay, 2000, 4000 and so on, until kLongestDelayMs;
        // advancing by the delay each round puts the next failure just after the wait ends, and
        // twenty rounds reach the cap, as the compare after the loop proves.
        qint64 expected = 1000;
        for (int i = 0; i < 20; ++i) {
            throttle.failed(account, address);
            expected = qMin(expected * 2, LoginThrottle::kLongestDelayMs);
            QCOMPARE(throttle.retryAfter(account, address), clock.now().addMSecs(expected));
            clock.advance(expected);
        }
        QCOMPARE(expected, LoginThrottle::kLongestDelayMs);

        // A success clears the count for this pair, so the next single failure is free again.
        throttle.failed(account, address);
        throttle.succeeded(account, address);
        QVERIFY(!throttle.retryAfter(account, address).isValid());
        throttle.failed(account, address);
        QVERIFY(!throttle.retryAfter(account, address).isValid()); // counted from zero again
    }

    // A day without failures forgets them.
    void loginSlowDownForgets() {
        FakeClock clock;
        LoginThrottle throttle(clock);
        // Six failures are more than the free ones, so the pair must wait.
        for (int i = 0; i < 6; ++i)
            throttle.failed("a", "x");
        QVERIFY(throttle.retryAfter("a", "x").isValid());
        // Once more than kForgetAfterMs has passed, the old count is dropped and the new failure
        // counts as the first, which is free.
        clock.advance(LoginThrottle::kForgetAfterMs + 1);
        throttle.failed("a", "x");
        QVERIFY(!throttle.retryAfter("a", "x").isValid());
    }
};

QTEST_GUILESS_MAIN(TestAccess)
#include "tst_Access.moc"
