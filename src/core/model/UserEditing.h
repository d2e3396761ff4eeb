#pragma once

#include "core/access/User.h"
#include "core/model/AuditTrail.h"
#include "core/storage/DbResult.h"

#include <QByteArray>
#include <QString>

class Database;

// The changes to the users that a front end makes for a logged-in administrator: each one
// audited with the actor (the rows without their password hashes), and none that would leave
// no user of the role 管理. On a player of a central schedule they are made on the central
// server (see ScheduleEdit), whose rows the rules are checked on, and reach the local users
// through the player's catch-up. Passwords come as argon2id hashes made by the caller
// (HashPassword), so that the slow hashing runs off the thread that holds the database. A
// refusal is a failed DbResult whose text, in Chinese, tells why.
class UserEditing {
public:
    UserEditing(Database& db, Actor actor) : m_db(db), m_actor(std::move(actor)) {}

    DbResult AddUser(const QString& name, Role role, const QByteArray& hash);
    DbResult SetRole(qint64 userId, Role role);
    DbResult SetPasswordHash(qint64 userId, const QByteArray& hash);
    DbResult DeleteUser(qint64 userId);
    // The same with the password itself, hashed here: for the window and the command line,
    // whose thread may take the hashing's time.
    DbResult AddUserWithPassword(const QString& name, Role role, const QByteArray& password);
    DbResult SetPassword(qint64 userId, const QByteArray& password);

private:
    Database& m_db;
    Actor m_actor;
};

inline const QString kUserMissing = QStringLiteral("没有这个用户。");
inline const QString kLastAdminKept = QStringLiteral("至少要保留一个角色为“管理”的用户。");
inline QString UserTakenText(const QString& name) {
    return QStringLiteral("用户已存在: %1").arg(name);
}
