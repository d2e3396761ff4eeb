#pragma once

#include "core/access/User.h"
#include "core/storage/DbResult.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class Database;

// The users, in the data database (tb_User, added with the first user stored). Passwords are
// kept only as argon2id hashes (see PasswordHash.h); nothing here logs or shows one.
class UserStore {
public:
    // Why a name cannot be a user's (empty, blank at either end, control characters, longer
    // than 64 characters), in Chinese; empty when it can.
    static QString NameRefusal(const QString& name);

    static DbResult UserExists(Database& db, const QString& name, bool* exists);
    // Stores a new user with a hash of the password. A name that is taken refuses it.
    static DbResult AddUser(Database& db, const QString& name, Role role,
                            const QByteArray& password);
    // The user of that name; none when there is none (or no user table yet).
    static DbResult FindUser(Database& db, const QString& name, std::optional<User>* user);
    // Every user, by name.
    static DbResult ListUsers(Database& db, QList<User>* users);
    // The user when the name and password match; none otherwise. An unknown name costs as long
    // as a wrong password, so the time taken does not tell which names exist.
    static DbResult CheckLogin(Database& db, const QString& name, const QByteArray& password,
                               std::optional<User>* user);

    // CheckLogin in two steps, for a front end that must not verify on the thread that holds
    // the database: the stored user and hash of a name (none for an unknown name or role), and
    // then, on any thread, the user when the password matches. An unknown name costs as long.
    struct LoginRecord {
        std::optional<User> user;
        QByteArray hash;
    };
    static DbResult FindLogin(Database& db, const QString& name, LoginRecord* record);
    // The same by the user's id, for a front end that follows a logged-in user's changes.
    static DbResult FindLoginById(Database& db, qint64 userId, LoginRecord* record);
    static std::optional<User> MatchLogin(const LoginRecord& record, const QByteArray& password);
};
