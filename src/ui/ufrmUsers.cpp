/*
 * Dialog that lists the stored users from UserStore and changes them through a fresh UserEditing
 * that acts as the local window. The tree's selection drives everything: chosen() reads the
 * selected row's id and name, followChoice() enables the chosen-user controls and copies the row's
 * role into cmbRole, and every successful action ends in changed(), which rebuilds the list
 * through reload() and reselects a user by id. Passwords are read into byte arrays, their fields
 * are cleared at once, and the arrays are passed to WipeSecret after use. Refusals and failures go
 * to ShowErrorBox; successes go to lblMsg.
 */
#include "ui/ufrmUsers.h"

#include "core/access/PasswordHash.h"
#include "core/access/UserStore.h"
#include "core/model/UserEditing.h"
#include "ui/Boxes.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Status line text when nothing has been done since the dialog was last shown anew.
const QString kNoMessage = QStringLiteral("提示: -");

QLineEdit* addPasswordLine(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Each item carries int(role) as its data; the click handlers turn it back with
// Role(currentData().toInt()). followChoice() picks an item by its RoleText, so the list's role
// column must use the same texts.
QComboBox* addRoleBox(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    for (const Role role : {Role::Viewer, Role::Operator, Role::Admin})
        box->addItem(RoleText(role), int(role));
    return box;
}

QPushButton* addButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // No button becomes the dialog's default when focused, so Enter in a field does not run one of
    // these actions implicitly.
    button->setAutoDefault(false);
    return button;
}

// The password of the two fields, which are cleared; empty when refused (the reason in
// *refusal, naming what was not done).
QByteArray takePassword(QLineEdit* first, QLineEdit* second, const QString& notDone,
                        QString* refusal) {
    // Both fields are read and cleared before any check, so a refused attempt leaves nothing typed
    // behind. For example, "abc" then "abd" gives "两次输入的密码不一致，" followed by notDone. An empty
    // first field is reported even when the second holds text.
    QByteArray password = first->text().toUtf8();
    QByteArray again = second->text().toUtf8();
    first->clear();
    second->clear();
    if (password.isEmpty())
        *refusal = QStringLiteral("密码不能为空，") + notDone;
    else if (again != password)
        *refusal = QStringLiteral("两次输入的密码不一致，") + notDone;
    // The second copy is needed only for the comparison. The first is wiped only on refusal,
    // because on success the caller still uses it and wipes it itself.
    WipeSecret(again);
    if (!refusal->isEmpty())
        WipeSecret(password);
    return password;
}

// Each action builds its own UserEditing on m_db with Actor::LocalWindow(), the actor its changes
// are recorded under.
UserEditing editing(Database& db) {
    return UserEditing(db, Actor::LocalWindow());
}

} // namespace

TfrmUsers::TfrmUsers(Database& db, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_db(db) {
    setObjectName(QStringLiteral("frmUsers"));
    setWindowTitle(QStringLiteral("用户"));
    QFont dialogFont = font();
    dialogFont.setPixelSize(13);
    setFont(dialogFont);

    auto* hint = new QLabel(QStringLiteral("网页登录所用的用户。本机窗口无需登录；"
                                           "这里的每项更改都记入审计（本机窗口）。"),
                            this);
    hint->setObjectName(QStringLiteral("lblHint"));
    hint->setWordWrap(true);

    // Column 0 holds the name and column 1 the role text; reload() stores each user's id under
    // Qt::UserRole in column 0.
    lstUsers = new QTreeWidget(this);
    lstUsers->setObjectName(QStringLiteral("lstUsers"));
    lstUsers->setHeaderLabels({QStringLiteral("用户名"), QStringLiteral("角色")});
    lstUsers->setRootIsDecorated(false);
    lstUsers->setUniformRowHeights(true);
    lstUsers->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lstUsers->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lstUsers->setMinimumSize(260, 200);

    // The chosen user.
    auto* chosenBox = new QGroupBox(QStringLiteral("所选用户"), this);
    chosenBox->setObjectName(QStringLiteral("grpChosen"));
    cmbRole = addRoleBox(chosenBox, "cmbRole");
    btnSetRole = addButton(chosenBox, "btnSetRole", QStringLiteral("修改角色"));
    edtPassword = addPasswordLine(chosenBox, "edtPassword");
    edtPassword2 = addPasswordLine(chosenBox, "edtPassword2");
    btnSetPassword = addButton(chosenBox, "btnSetPassword", QStringLiteral("设置密码"));
    btnDelete = addButton(chosenBox, "btnDelete", QStringLiteral("删除用户"));
    auto* roleRow = new QHBoxLayout;
    roleRow->addWidget(cmbRole, 1);
    roleRow->addWidget(btnSetRole);
    auto* chosenForm = new QFormLayout(chosenBox);
    chosenForm->addRow(QStringLiteral("角色:"), roleRow);
    chosenForm->addRow(QStringLiteral("新密码:"), edtPassword);
    chosenForm->addRow(QStringLiteral("再次输入密码:"), edtPassword2);
    chosenForm->addRow(QString(), btnSetPassword);
    chosenForm->addRow(QString(), btnDelete);

    // A new user.
    auto* addBox = new QGroupBox(QStringLiteral("添加用户"), this);
    addBox->setObjectName(QStringLiteral("grpAdd"));
    edtNewName = new QLineEdit(addBox);
    edtNewName->setObjectName(QStringLiteral("edtNewName"));
    // Limits only what can be typed; UserStore::NameRefusal() still judges the name before a user
    // is added.
    edtNewName->setMaxLength(64);
    cmbNewRole = addRoleBox(addBox, "cmbNewRole");
    edtNewPassword = addPasswordLine(addBox, "edtNewPassword");
    edtNewPassword2 = addPasswordLine(addBox, "edtNewPassword2");
    btnAdd = addButton(addBox, "btnAdd", QStringLiteral("添加"));
    auto* addForm = new QFormLayout(addBox);
    addForm->addRow(QStringLiteral("用户名:"), edtNewName);
    addForm->addRow(QStringLiteral("角色:"), cmbNewRole);
    addForm->addRow(QStringLiteral("密码:"), edtNewPassword);
    addForm->addRow(QStringLiteral("再次输入密码:"), edtNewPassword2);
    addForm->addRow(QString(), btnAdd);

    lblMsg = new QLabel(kNoMessage, this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    // Plain text because the messages contain names the user typed.
    lblMsg->setTextFormat(Qt::PlainText);
    QFont bold = lblMsg->font();
    bold.setBold(true);
    lblMsg->setFont(bold);
    btnClose = addButton(this, "btnClose", QStringLiteral("关闭"));
    btnClose->setMinimumSize(75, 25);

    auto* side = new QVBoxLayout;
    side->addWidget(chosenBox);
    side->addWidget(addBox);
    side->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addWidget(lstUsers, 1);
    body->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblMsg, 1);
    bottom->addWidget(btnClose);
    auto* page = new QVBoxLayout(this);
    page->addWidget(hint);
    page->addLayout(body, 1);
    page->addLayout(bottom);

    connect(lstUsers, &QTreeWidget::itemSelectionChanged, this, &TfrmUsers::followChoice);
    connect(btnAdd, &QPushButton::clicked, this, &TfrmUsers::btnAddClick);
    connect(btnSetRole, &QPushButton::clicked, this, &TfrmUsers::btnSetRoleClick);
    connect(btnSetPassword, &QPushButton::clicked, this, &TfrmUsers::btnSetPasswordClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmUsers::btnDeleteClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    // Nothing is selected yet, so the chosen-user controls start disabled.
    followChoice();
}

void TfrmUsers::showEvent(QShowEvent* event) {
    // A restore from the task bar is spontaneous and keeps the list and status line. A show anew
    // lists the users as they are now and clears the status.
    if (!event->spontaneous()) {
        LoadUsers();
        lblMsg->setText(kNoMessage);
    }
    QDialog::showEvent(event);
}

void TfrmUsers::LoadUsers() {
    // 0 keeps whichever user is selected now, by id.
    reload(0);
}

void TfrmUsers::reload(qint64 choose) {
    // chosen() leaves choose untouched when nothing is selected, so choose then stays 0.
    if (choose == 0)
        if (QString name; !chosen(&choose, &name))
            choose = 0;
    QList<User> users;
    const DbResult listed = UserStore::ListUsers(m_db, &users);
    // The list is rebuilt from whatever ListUsers() returned, even on failure; the error box comes
    // only after the controls have been updated.
    lstUsers->clear();
    for (const User& user : users) {
        auto* item = new QTreeWidgetItem(lstUsers, {user.name, RoleText(user.role)});
        item->setData(0, Qt::UserRole, user.id);
        // setCurrentItem() also selects the row, which followChoice() and later chosen() read.
        if (user.id == choose)
            lstUsers->setCurrentItem(item);
    }
    // Brings the chosen-user controls in line with the rebuilt list, also when no row matched and
    // nothing is selected.
    followChoice();
    if (!listed)
        ShowErrorBox(QStringLiteral("无法读取用户：") + listed.error());
}

bool TfrmUsers::chosen(qint64* id, QString* name) const {
    // The selected row, not merely the current one: focus alone must not choose a user.
    const QTreeWidgetItem* item = lstUsers->selectedItems().value(0);
    if (!item)
        return false;
    *id = item->data(0, Qt::UserRole).toLongLong();
    *name = item->text(0);
    return true;
}

void TfrmUsers::followChoice() {
    qint64 id = 0;
    QString name;
    const bool any = chosen(&id, &name);
    for (QWidget* w : std::initializer_list<QWidget*>{cmbRole, btnSetRole, edtPassword,
                                                      edtPassword2, btnSetPassword, btnDelete})
        w->setEnabled(any);
    if (any)
        cmbRole->setCurrentText(lstUsers->selectedItems().constFirst()->text(1));
}

void TfrmUsers::changed(const QString& text, qint64 choose) {
    reload(choose);
    lblMsg->setText(QStringLiteral("提示: ") + text);
}

// The password is checked first and the name only after it, so one box shows one reason. The
// password is passed to WipeSecret on every path.
void TfrmUsers::btnAddClick() {
    const QString name = edtNewName->text();
    const Role role = Role(cmbNewRole->currentData().toInt());
    QString refusal;
    QByteArray password =
        takePassword(edtNewPassword, edtNewPassword2, QStringLiteral("未添加用户。"), &refusal);
    if (refusal.isEmpty())
        refusal = UserStore::NameRefusal(name);
    if (!refusal.isEmpty()) {
        WipeSecret(password);
        ShowErrorBox(refusal);
        return;
    }
    const DbResult added = editing(m_db).AddUserWithPassword(name, role, password);
    WipeSecret(password);
    if (!added) {
        ShowErrorBox(added.error());
        return;
    }
    edtNewName->clear();
    // The new user is looked up by name only to reselect it. If it is not found, 0 keeps the
    // earlier selection.
    std::optional<User> user;
    UserStore::FindUser(m_db, name, &user);
    changed(QStringLiteral("已添加用户 %1 (角色: %2)").arg(name, RoleText(role)),
            user ? user->id : 0);
}

void TfrmUsers::btnSetRoleClick() {
    qint64 id = 0;
    QString name;
    if (!chosen(&id, &name))
        return;
    const Role role = Role(cmbRole->currentData().toInt());
    if (const DbResult r = editing(m_db).SetRole(id, role); !r) {
        ShowErrorBox(r.error());
        reload(id); // the combo box shows the stored role again
        return;
    }
    changed(QStringLiteral("已将用户 %1 的角色改为 %2").arg(name, RoleText(role)), id);
}

void TfrmUsers::btnSetPasswordClick() {
    qint64 id = 0;
    QString name;
    if (!chosen(&id, &name))
        return;
    QString refusal;
    QByteArray password =
        takePassword(edtPassword, edtPassword2, QStringLiteral("未设置密码。"), &refusal);
    // takePassword() has already cleared both fields and wiped what it read.
    if (!refusal.isEmpty()) {
        ShowErrorBox(refusal);
        return;
    }
    const DbResult set = editing(m_db).SetPassword(id, password);
    WipeSecret(password);
    if (!set) {
        ShowErrorBox(set.error());
        return;
    }
    changed(QStringLiteral("已设置用户 %1 的密码").arg(name), id);
}

void TfrmUsers::btnDeleteClick() {
    qint64 id = 0;
    QString name;
    // The question is not asked when no user is chosen; answering no leaves everything as it was.
    if (!chosen(&id, &name) || !AskYesNoBox(QStringLiteral("确定删除用户 %1 吗？").arg(name)))
        return;
    if (const DbResult r = editing(m_db).DeleteUser(id); !r) {
        ShowErrorBox(r.error());
        return;
    }
    // reload(0) still reads the deleted user's id from the selection, but no rebuilt row has it,
    // so afterwards nothing is selected and the chosen-user controls are disabled.
    changed(QStringLiteral("已删除用户 %1").arg(name), 0);
}
