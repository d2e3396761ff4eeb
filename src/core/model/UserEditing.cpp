/*
 * Carries out the user edits of UserEditing. Each public method first checks what it can without
 * the database, then hands ScheduleEdit four things: an audit label, the audited rows, the change
 * a central server would make, and a closure. The closure re-checks the rules against the stored
 * users and then writes tb_User. The closures refuse a missing user and, through keepAnAdmin,
 * refuse taking the role 管理 from its last holder. The password-taking methods hash with hashOf and
 * then call the hash-taking ones, so both paths meet the same rules.
 */
#include "core/model/UserEditing.h"

#include "core/access/PasswordHash.h"
#include "core/access/UserStore.h"
#include "core/model/CentralSchedule.h"
#include "core/storage/AccessSchema.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

namespace {

// The user's rows as the audit trail shows them: never the password's hash.
AuditedRows userRows(qint64 userId) {
    // The audit reads ID, UserName and Role of the row with the given ID. AddUser passes 0, since
    // no ID exists before the insert.
    return {QStringLiteral("tb_User"),
            QStringLiteral("ID =?"),
            {userId},
            QStringLiteral("ID, UserName, Role")};
}

// Every refusal here is a Statement failure carrying the readable text, so it reaches the caller
// the same way as a failed statement.
DbResult refused(const QString& text) {
    return DbResult::failure(DbResult::Kind::Statement, text);
}

// The stored role of the user; none when there is no such user (or no user table).
DbResult roleOf(Database& db, qint64 userId, std::optional<Role>* role, bool* exists) {
    // Reset first, so that every early return (a query error or no user table) leaves no role and
    // exists false.
    role->reset();
    *exists = false;
    bool present = false;
    // A database without tb_User gives success with exists false, so callers treat it like a
    // missing user.
    if (DbResult r = UserTablePresent(db, &present); !r || !present)
        return r;
    // exists turns true only when a row with the ID is found.
    return db.queryEach(QStringLiteral("select Role from tb_User where ID =?"), {userId},
                        {QStringLiteral("Role")}, [&](const QStringList& fields) {
                            *exists = true;
                            *role = RoleFromText(fields.value(0));
                        });
}

// Refuses taking the role 管理 from the user (by a new role or by deleting the user) when no
// other user has it.
DbResult keepAnAdmin(Database& db, qint64 userId, bool* exists) {
    std::optional<Role> role;
    // Returns early on a query error, on a missing user (exists false, which callers refuse
    // themselves) or on a user who is not an admin. Only taking away an admin's role needs the
    // search below.
    if (DbResult r = roleOf(db, userId, &role, exists); !r || !*exists || role != Role::Admin)
        return r;
    bool other = false;
    // Looks for any admin other than this user. E.g. with admins 1 and 3, changing 3 finds 1 and
    // passes; with only 3 it is refused with kLastAdminKept.
    if (DbResult r = db.exists(QStringLiteral("select ID from tb_User where Role =? and ID <>?"),
                               {RoleText(Role::Admin), userId}, &other);
        !r)
        return r;
    return other ? DbResult() : refused(kLastAdminKept);
}

// The password's hash, or a refusal.
DbResult hashOf(const QByteArray& password, QByteArray* hash) {
    // An empty password is refused before the slow hashing, with the same text as an empty hash in
    // AddUser and SetPasswordHash.
    if (password.isEmpty())
        return refused(QStringLiteral("密码不能为空。"));
    QString error;
    *hash = HashPassword(password, &error);
    // An empty hash counts as failure, and error's text becomes the refusal.
    return hash->isEmpty() ? refused(error) : DbResult();
}

// The change as a central server makes it, when this program follows one.
ScheduleChange userChange(ScheduleAction action, qint64 userId, UserFields fields) {
    // SetRole fills only the role, SetPasswordHash only the hash, and DeleteUser none of the
    // fields.
    ScheduleChange change;
    change.table = ScheduleTable::Users;
    change.action = action;
    change.id = userId;
    change.user = std::move(fields);
    return change;
}

} // namespace

DbResult UserEditing::AddUser(const QString& name, Role role, const QByteArray& hash) {
    // Name and hash are checked before the table is ensured or anything is scheduled.
    if (const QString refusal = UserStore::NameRefusal(name); !refusal.isEmpty())
        return refused(refusal);
    if (hash.isEmpty())
        return refused(QStringLiteral("密码不能为空。"));
    // A failure here returns before ScheduleEdit is called, so nothing is scheduled or audited.
    if (DbResult r = EnsureUserTable(m_db); !r)
        return r;
    return ScheduleEdit(
        m_db, m_actor, QStringLiteral("添加用户"), userRows(0),
        userChange(ScheduleAction::Add, 0, {name, role, hash}),
        [&]() -> DbResult {
            // The name is checked again inside the edit, against the rows the edit is made on, so
            // a name taken meanwhile is refused with UserTakenText.
            bool exists = false;
            if (DbResult r = UserStore::UserExists(m_db, name, &exists); !r)
                return r;
            if (exists)
                return refused(UserTakenText(name));
            // The hash bytes are stored as Latin-1 text, one character per byte.
            return m_db.execute(QStringLiteral("insert into tb_User (UserName, Role, PasswordHash) "
                                               "values (?,?,?)"),
                                {name, RoleText(role), QString::fromLatin1(hash)});
        },
        true);
}

DbResult UserEditing::SetRole(qint64 userId, Role role) {
    const ScheduleChange change = userChange(ScheduleAction::Modify, userId, {{}, role, {}});
    return ScheduleEdit(
        m_db, m_actor, QStringLiteral("修改用户角色"), userRows(userId), change, [&] {
            bool exists = false;
            std::optional<Role> current;
            if (DbResult r = roleOf(m_db, userId, &current, &exists); !r)
                return r;
            if (!exists)
                return refused(kUserMissing);
            // A change to Admin never lowers the number of admins, so keepAnAdmin runs only for
            // the other roles. E.g. setting the only admin to another role is refused.
            if (role != Role::Admin)
                if (DbResult r = keepAnAdmin(m_db, userId, &exists); !r)
                    return r;
            // Role <> ? makes setting a role the user already has touch no row, and it still
            // succeeds.
            return m_db.execute(
                QStringLiteral("update tb_User set Role =? where ID =? and Role <>?"),
                {RoleText(role), userId, RoleText(role)});
        });
}

DbResult UserEditing::SetPasswordHash(qint64 userId, const QByteArray& hash) {
    if (hash.isEmpty())
        return refused(QStringLiteral("密码不能为空。"));
    const ScheduleChange change = userChange(ScheduleAction::Modify, userId, {{}, {}, hash});
    return ScheduleEdit(
        m_db, m_actor, QStringLiteral("修改用户密码"), userRows(userId), change, [&] {
            bool exists = false;
            std::optional<Role> role;
            // roleOf serves here as the existence check.
            if (DbResult r = roleOf(m_db, userId, &role, &exists); !r)
                return r;
            if (!exists)
                return refused(kUserMissing);
            return m_db.execute(QStringLiteral("update tb_User set PasswordHash =? where ID =?"),
                                {QString::fromLatin1(hash), userId});
        });
}

DbResult UserEditing::DeleteUser(qint64 userId) {
    const ScheduleChange change = userChange(ScheduleAction::Delete, userId, {});
    return ScheduleEdit(m_db, m_actor, QStringLiteral("删除用户"), userRows(userId), change, [&] {
        bool exists = false;
        // keepAnAdmin also reports whether the user exists. On a missing user it succeeds with
        // exists false, which reaches the refusal below.
        if (DbResult r = keepAnAdmin(m_db, userId, &exists); !r)
            return r;
        if (!exists)
            return refused(kUserMissing);
        return m_db.execute(QStringLiteral("delete from tb_User where ID =?"), {userId});
    });
}

DbResult UserEditing::AddUserWithPassword(const QString& name, Role role,
                                          const QByteArray& password) {
    // The name is checked before hashing, so a bad name does not wait for the slow hash; AddUser
    // checks it again.
    if (const QString refusal = UserStore::NameRefusal(name); !refusal.isEmpty())
        return refused(refusal);
    QByteArray hash;
    if (DbResult r = hashOf(password, &hash); !r)
        return r;
    return AddUser(name, role, hash);
}

DbResult UserEditing::SetPassword(qint64 userId, const QByteArray& password) {
    QByteArray hash;
    if (DbResult r = hashOf(password, &hash); !r)
        return r;
    // SetPasswordHash still refuses a missing user inside the scheduled edit.
    return SetPasswordHash(userId, hash);
}
