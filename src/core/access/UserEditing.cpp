/*
 * Runs each user change through AuditedChange under the editor's actor, naming the tb_User row by
 * its ID. Inside it, the change checks that the user exists and that a 管理 remains, then calls
 * UserStore. Adding names no ID because the row does not exist yet.
 */
#include "core/access/UserEditing.h"

#include "core/access/UserStore.h"

#include <optional>

namespace {

const QString kUsers = QStringLiteral("tb_User");
const QString kById = QStringLiteral("ID =?");

DbResult refused(const QString& text) {
    // Refusals come back as statement failures whose text the front end shows.
    return DbResult::failure(DbResult::Kind::Statement, text);
}

// The user with the id, or a refusal that names none; inside the change's transaction, so
// that another program cannot change it between the check and the change.
DbResult existing(qint64 id, User* user) {
    std::optional<User> found;
    if (DbResult r = UserStore::FindUser(id, &found); !r)
        return r;
    if (!found)
        return refused(QStringLiteral("用户不存在。"));
    *user = *found;
    return {};
}

// Refuses a change that would leave no 管理.
DbResult keepsAnAdmin(const User& user, const QString& refusal) {
    if (user.role != Role::Admin)
        return {};
    int admins = 0;
    if (DbResult r = UserStore::CountAdmins(&admins); !r)
        return r;
    // The count is taken before the change. With two admins one may go (2 > 1); with only one, the
    // change is refused.
    return admins > 1 ? DbResult() : refused(refusal);
}

} // namespace

DbResult UserEditing::add(const QString& name, Role role, const QByteArray& password) const {
    return AuditedChange(
        m_actor, QStringLiteral("添加用户"), {kUsers, kById, {}},
        [&] { return UserStore::AddUser(name, role, password); }, true);
}

DbResult UserEditing::setRole(qint64 id, Role role) const {
    return AuditedChange(m_actor, QStringLiteral("修改用户角色"), {kUsers, kById, {id}}, [&] {
        User user;
        // An unchanged role returns the successful lookup result, so no statement runs.
        if (DbResult r = existing(id, &user); !r || user.role == role)
            return r;
        // Only a change away from 管理 can lose an admin; keepsAnAdmin lets any non-admin user
        // through without counting.
        if (role != Role::Admin)
            if (DbResult r =
                    keepsAnAdmin(user, QStringLiteral("不能更改最后一个“管理”用户的角色。"));
                !r)
                return r;
        return UserStore::SetRole(id, role);
    });
}

DbResult UserEditing::setPassword(qint64 id, const QByteArray& password) const {
    return AuditedChange(m_actor, QStringLiteral("设置用户密码"), {kUsers, kById, {id}}, [&] {
        User user;
        if (DbResult r = existing(id, &user); !r)
            return r;
        // Checking existence first makes an unknown id come back with the "用户不存在" refusal.
        return UserStore::SetPassword(id, password);
    });
}

DbResult UserEditing::remove(qint64 id) const {
    return AuditedChange(m_actor, QStringLiteral("删除用户"), {kUsers, kById, {id}}, [&] {
        User user;
        if (DbResult r = existing(id, &user); !r)
            return r;
        // Removing a 查看 or 操作 user needs no count. Removing a 管理 needs another one to remain.
        if (DbResult r = keepsAnAdmin(user, QStringLiteral("不能删除最后一个“管理”用户。")); !r)
            return r;
        return UserStore::DeleteUser(id);
    });
}
