#pragma once

#include "core/access/User.h"

#include <QDialog>

class Database;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// "用户": the users of the web page, managed on the machine itself (the window needs no login):
// the list, adding one (the password twice, hidden), the chosen user's role, a new password, and
// removing it. Every change goes through UserEditing as "本机窗口", so it is audited and the
// last 管理 is kept; a refusal or failure is shown in a box, a change done in the status line.
// The users live in the database of the data folder, so a window attached to an engine changes
// them there as --add-user does. Shown anew, it lists the users as they are then.
class TfrmUsers : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUsers(Database& db, QWidget* parent = nullptr);

    // Lists the users again, keeping the chosen one when it is still there.
    void LoadUsers();

protected:
    void showEvent(QShowEvent* event) override;

private:
    Database& m_db;
    void btnAddClick();
    void btnSetRoleClick();
    void btnSetPasswordClick();
    void btnDeleteClick();
    void followChoice();
    // The chosen user's id and name; false when none is chosen.
    bool chosen(qint64* id, QString* name) const;
    // The user list again, choosing the user with this id (0: the one chosen before).
    void reload(qint64 choose);
    // A change done: the list again, and the text in the status line.
    void changed(const QString& text, qint64 choose);

    QTreeWidget* lstUsers;
    QLineEdit* edtNewName;
    QComboBox* cmbNewRole;
    QLineEdit* edtNewPassword;
    QLineEdit* edtNewPassword2;
    QPushButton* btnAdd;
    QComboBox* cmbRole;
    QPushButton* btnSetRole;
    QLineEdit* edtPassword;
    QLineEdit* edtPassword2;
    QPushButton* btnSetPassword;
    QPushButton* btnDelete;
    QLabel* lblMsg;
    QPushButton* btnClose;
};
