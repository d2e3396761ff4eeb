// "用户": adding a user (password twice, hidden), changing a role, setting a password and
// removing a user, each through the core's user changes as "本机窗口" with its audit row (and
// no password hash in it); refusals shown with nothing changed; the last 管理 kept.

#include "TestDatabase.h"
#include "UiPrompter.h"
#include "core/access/UserStore.h"
#include "core/model/AuditTrail.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "ui/ufrmUsers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>

// Drives the users dialog only through its widgets, found by object name, and checks each outcome
// three ways: the list and message label on screen, the errors, questions and boxes UiPrompter
// recorded, and the stored state read back through UserStore::CheckLogin and the audit trail.
// QtTest calls init before every test function and data row, giving each a fresh temporary data
// folder, prompter and dialog. cleanup undoes this in reverse order. The helpers fill fields and
// press buttons, so each test reads as a sequence of user actions.
class tst_ufrmUsers : public QObject {
    Q_OBJECT

private:
    // cleanup does not reset this directory. The next init's assignment destroys the previous one,
    // after the new one is made.
    std::unique_ptr<QTemporaryDir> m_data;
    // Tests read its errors, questions and boxes lists and queue replies in answers. It is created
    // before the dialog and destroyed after it.
    std::unique_ptr<UiPrompter> m_prompter;
    std::unique_ptr<TfrmUsers> m_dlg;

    // A missing object name only warns and returns null, so the warning names the widget before
    // the caller uses the pointer.
    template <typename T> T* child(const char* name) const {
        T* w = m_dlg->findChild<T*>(QLatin1String(name));
        if (!w)
            qWarning("no child %s", name);
        return w;
    }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    // The list as shown: "name role" per row.
    QStringList shown() const {
        QStringList rows;
        const QTreeWidget* list = child<QTreeWidget>("lstUsers");
        // Column 0 holds the name and column 1 the role text, joined by one space, e.g. "张老师 管理".
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows << list->topLevelItem(i)->text(0) + QLatin1Char(' ') +
                        list->topLevelItem(i)->text(1);
        return rows;
    }
    void choose(const QString& name) {
        // findItems matches the first column exactly. QCOMPARE inside this void helper returns
        // from the helper only, recording the failure while the caller goes on.
        const QList<QTreeWidgetItem*> found =
            child<QTreeWidget>("lstUsers")->findItems(name, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        child<QTreeWidget>("lstUsers")->setCurrentItem(found.first());
    }
    void add(const QString& name, Role role, const QString& password, const QString& again) {
        child<QLineEdit>("edtNewName")->setText(name);
        QComboBox* roles = child<QComboBox>("cmbNewRole");
        // The role is picked by the item data int(role), not by display text, so the test does not
        // depend on the labels.
        roles->setCurrentIndex(roles->findData(int(role)));
        // keyClicks appends to whatever text is already there. Tests that type twice rely on the
        // dialog emptying these fields after each attempt.
        QTest::keyClicks(child<QLineEdit>("edtNewPassword"), password);
        QTest::keyClicks(child<QLineEdit>("edtNewPassword2"), again);
        click("btnAdd");
    }
    void setRole(const QString& name, Role role) {
        choose(name);
        QComboBox* roles = child<QComboBox>("cmbRole");
        roles->setCurrentIndex(roles->findData(int(role)));
        click("btnSetRole");
    }
    // True only when CheckLogin reports ok and also filled the user. Used both to confirm a new
    // password and to confirm an old one fails.
    static bool logsIn(const QString& name, const QByteArray& password) {
        std::optional<User> user;
        return UserStore::CheckLogin(TestDb(), name, password, &user).ok() && user.has_value();
    }
    static QList<AuditEntry> audit() {
        QList<AuditEntry> entries;
        // Reads at most 100 entries. On failure it only warns, leaving the list empty so later
        // size checks fail.
        if (!ListAudit(TestDb(), 100, &entries))
            qWarning("audit trail unreadable");
        std::reverse(entries.begin(), entries.end()); // oldest first
        return entries;
    }
    QString message() const { return child<QLabel>("lblMsg")->text(); }

private slots:
    // Order matters: the data folder override is in place before TestDb() is called for this
    // test's dialog.
    void init() {
        m_data = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid());
        SetDataFolderOverride(m_data->path());
        m_prompter = std::make_unique<UiPrompter>();
        m_dlg = std::make_unique<TfrmUsers>(TestDb());
        m_dlg->show();
        // Waits until the window is exposed, so later clicks and focus land on a mapped window.
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
    // The dialog goes first while the prompter still exists. Databases close before the override
    // is cleared.
    void cleanup() {
        m_dlg.reset();
        m_prompter.reset();
        CloseAllDatabases();
        SetDataFolderOverride(QString());
    }

    void addedUserLogsIn() {
        QVERIFY(shown().isEmpty());
        // With no row selected, delete must be disabled.
        QVERIFY(!child<QPushButton>("btnDelete")->isEnabled()); // nobody chosen
        QCOMPARE(child<QLineEdit>("edtNewPassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(child<QLineEdit>("edtNewPassword2")->echoMode(), QLineEdit::Password);

        add(QStringLiteral("张老师"), Role::Admin, "pw-1", "pw-1");
        // A successful add raises no box. Any boxes that did appear are joined into the failure
        // text.
        QVERIFY2(m_prompter->boxes().isEmpty(), qPrintable(m_prompter->boxes().join('\n')));
        QCOMPARE(shown(), QStringList{QStringLiteral("张老师 管理")});
        QCOMPARE(message(), QStringLiteral("提示: 已添加用户 张老师 (角色: 管理)"));
        QVERIFY(child<QLineEdit>("edtNewName")->text().isEmpty());
        QVERIFY(child<QLineEdit>("edtNewPassword")->text().isEmpty());
        QVERIFY(child<QLineEdit>("edtNewPassword2")->text().isEmpty());
        QVERIFY(logsIn(QStringLiteral("张老师"), "pw-1"));
        QVERIFY(!logsIn(QStringLiteral("张老师"), "pw-2"));

        const QList<AuditEntry> rows = audit();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].user, QStringLiteral("本机窗口"));
        QCOMPARE(rows[0].action, QStringLiteral("添加用户"));
        QVERIFY(rows[0].before.isEmpty());
        // The after snapshot names the user and role text but contains neither the hash field name
        // nor an "argon2" marker, so no password material reaches the trail.
        QVERIFY2(rows[0].after.contains(QStringLiteral("\"UserName\":\"张老师\"")) &&
                     rows[0].after.contains(QStringLiteral("\"Role\":\"管理\"")) &&
                     !rows[0].after.contains(QStringLiteral("PasswordHash")) &&
                     !rows[0].after.contains(QStringLiteral("argon2")),
                 qPrintable(rows[0].after));
    }

    // Every row is the second add, made after 张老师 exists, which is what makes "taken name" a
    // duplicate. "blank name" differs only by a leading space.
    void addRefused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("again");
        QTest::addColumn<QString>("error");
        QTest::newRow("passwords differ") << "李老师"
                                          << "pw-1"
                                          << "pw-2"
                                          << "两次输入的密码不一致，未添加用户。";
        QTest::newRow("empty password") << "李老师"
                                        << ""
                                        << ""
                                        << "密码不能为空，未添加用户。";
        QTest::newRow("blank name") << " 李老师"
                                    << "pw"
                                    << "pw"
                                    << "用户名的开头和结尾不能有空格。";
        QTest::newRow("taken name") << "张老师"
                                    << "pw"
                                    << "pw"
                                    << "用户已存在: 张老师";
    }
    void addRefused() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, again);
        QFETCH(QString, error);
        add(QStringLiteral("张老师"), Role::Admin, "pw-1", "pw-1");
        // Clearing here leaves only the refusal in errors.
        m_prompter->clear();
        add(name, Role::Viewer, password, again);
        QCOMPARE(m_prompter->errors, QStringList{error});
        QCOMPARE(shown(), QStringList{QStringLiteral("张老师 管理")});
        // Still only the seeding add: a refusal writes no audit row.
        QCOMPARE(audit().size(), 1);
        QVERIFY(logsIn(QStringLiteral("张老师"), "pw-1"));
        QVERIFY(child<QLineEdit>("edtNewPassword")->text().isEmpty());
    }

    // The last 管理 can be neither demoted nor removed; with a second one, either can.
    void lastAdminKept() {
        add(QStringLiteral("张老师"), Role::Admin, "pw-1", "pw-1");
        add(QStringLiteral("王同学"), Role::Viewer, "pw-2", "pw-2");
        m_prompter->clear();

        setRole(QStringLiteral("张老师"), Role::Operator);
        QCOMPARE(m_prompter->errors, QStringList{"至少要保留一个角色为“管理”的用户。"});
        // After the refused change, the role box shows the stored role again rather than the
        // rejected choice.
        QCOMPARE(child<QComboBox>("cmbRole")->currentText(), QStringLiteral("管理"));
        choose(QStringLiteral("张老师"));
        click("btnDelete");
        // errors keeps growing, so the delete refusal is the last entry after the role refusal.
        QCOMPARE(m_prompter->errors.last(), QStringLiteral("至少要保留一个角色为“管理”的用户。"));
        QCOMPARE(shown(), (QStringList{"张老师 管理", "王同学 查看"}));
        QCOMPARE(audit().size(), 2); // the two adds only

        // Promoting 王同学 first makes two 管理, so the demotion that failed above now succeeds.
        setRole(QStringLiteral("王同学"), Role::Admin);
        QCOMPARE(message(), QStringLiteral("提示: 已将用户 王同学 的角色改为 管理"));
        setRole(QStringLiteral("张老师"), Role::Operator);
        QCOMPARE(shown(), (QStringList{"张老师 操作", "王同学 管理"}));
        choose(QStringLiteral("张老师"));
        m_prompter->clear();
        click("btnDelete");
        // Deleting asks exactly one confirmation, naming the user.
        QCOMPARE(m_prompter->questions, QStringList{"确定删除用户 张老师 吗？"});
        QVERIFY(m_prompter->errors.isEmpty());
        QCOMPARE(shown(), QStringList{"王同学 管理"});
        QCOMPARE(message(), QStringLiteral("提示: 已删除用户 张老师"));
        // Now 王同学 is the last.
        choose(QStringLiteral("王同学"));
        click("btnDelete");
        QCOMPARE(m_prompter->errors, QStringList{"至少要保留一个角色为“管理”的用户。"});
        QCOMPARE(shown(), QStringList{"王同学 管理"});

        const QList<AuditEntry> rows = audit();
        QStringList actions;
        for (const AuditEntry& row : rows) {
            actions << row.action;
            QCOMPARE(row.user, QStringLiteral("本机窗口"));
        }
        QCOMPARE(actions,
                 (QStringList{"添加用户", "添加用户", "修改用户角色", "修改用户角色", "删除用户"}));
        // rows[2] is 王同学's promotion and rows[3] is 张老师 going from 管理 to 操作. The refused attempts
        // left no rows between them.
        QVERIFY(rows[3].before.contains(QStringLiteral("\"Role\":\"管理\"")));
        QVERIFY(rows[3].after.contains(QStringLiteral("\"Role\":\"操作\"")));
        QVERIFY(rows[4].before.contains(QStringLiteral("\"UserName\":\"张老师\"")));
        // A deletion records the removed user in before and leaves after empty.
        QVERIFY(rows[4].after.isEmpty());
    }

    // Only a user the person selected is acted on: opened anew with the list in focus, none is.
    void deleteNeedsChoiceAndYes() {
        add(QStringLiteral("王同学"), Role::Viewer, "pw-2", "pw-2");
        // A new dialog replaces the one used for the add, so no selection carries over. The old
        // dialog is destroyed only after the new one exists.
        m_dlg = std::make_unique<TfrmUsers>(TestDb());
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
        m_dlg->activateWindow();
        child<QTreeWidget>("lstUsers")->setFocus();
        // QTRY_VERIFY polls because focus arrives only after the window is activated. Giving the
        // list focus must not make a row current.
        QTRY_VERIFY(child<QTreeWidget>("lstUsers")->hasFocus());
        QVERIFY(!child<QPushButton>("btnDelete")->isEnabled());
        QVERIFY(!child<QPushButton>("btnSetRole")->isEnabled());

        choose(QStringLiteral("王同学"));
        QVERIFY(child<QPushButton>("btnDelete")->isEnabled());
        // Answering no to the confirmation must leave both the list and the audit trail unchanged.
        m_prompter->answers = {false};
        click("btnDelete");
        QCOMPARE(shown(), QStringList{"王同学 查看"});
        QCOMPARE(audit().size(), 1);
    }

    void passwordSet() {
        add(QStringLiteral("王同学"), Role::Viewer, "old-pw", "old-pw");
        choose(QStringLiteral("王同学"));
        QCOMPARE(child<QLineEdit>("edtPassword")->echoMode(), QLineEdit::Password);
        QTest::keyClicks(child<QLineEdit>("edtPassword"), "new-pw");
        QTest::keyClicks(child<QLineEdit>("edtPassword2"), "new-px");
        click("btnSetPassword");
        // A mismatch refuses the change, and the old password still logs in.
        QCOMPARE(m_prompter->errors, QStringList{"两次输入的密码不一致，未设置密码。"});
        QVERIFY(logsIn(QStringLiteral("王同学"), "old-pw"));

        // keyClicks appends, so leftover text would give "new-pwnew-pw" against "new-pxnew-pw", a
        // second mismatch. The test therefore needs both fields emptied after the refusal.
        QTest::keyClicks(child<QLineEdit>("edtPassword"), "new-pw");
        QTest::keyClicks(child<QLineEdit>("edtPassword2"), "new-pw");
        click("btnSetPassword");
        // Still only the earlier mismatch error.
        QCOMPARE(m_prompter->errors.size(), 1);
        QCOMPARE(message(), QStringLiteral("提示: 已设置用户 王同学 的密码"));
        QVERIFY(child<QLineEdit>("edtPassword")->text().isEmpty());
        QVERIFY(logsIn(QStringLiteral("王同学"), "new-pw"));
        QVERIFY(!logsIn(QStringLiteral("王同学"), "old-pw"));
        // audit() returns oldest first, so last() is the newest row.
        const AuditEntry row = audit().last();
        QCOMPARE(row.action, QStringLiteral("修改用户密码"));
        QCOMPARE(row.user, QStringLiteral("本机窗口"));
        // Neither the before nor the after snapshot may carry the hash marker.
        QVERIFY2(!row.before.contains(QStringLiteral("argon2")) &&
                     !row.after.contains(QStringLiteral("argon2")),
                 qPrintable(row.before + row.after));
    }
};

// QTEST_MAIN builds the application and runs the private slots in declaration order, each wrapped
// by init and cleanup.
QTEST_MAIN(tst_ufrmUsers)
#include "tst_ufrmUsers.moc"
