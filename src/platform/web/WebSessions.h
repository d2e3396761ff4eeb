#pragma once

#include "core/access/User.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

// The logged-in sessions of the web page, shared by the server's threads. A session is named
// by a random token (the cookie) and carries its own random CSRF token; it ends at logout,
// after half an hour without a request, or twelve hours after login. A session follows its
// stored user, which another program may change: the router compares them every
// kFollowSeconds (see follow()).
class WebSessions {
public:
    static constexpr qint64 kIdleSeconds = 30 * 60;
    static constexpr qint64 kLongestSeconds = 12 * 60 * 60;
    static constexpr qsizetype kMaxSessions = 1000;
    static constexpr qint64 kFollowSeconds = 3;

    struct Session {
        QByteArray token, csrf;
        User user;
        // Tells the stored password hash at login from any later one, without keeping it.
        QByteArray passwordStamp;
        QString address;
        QDateTime started, lastSeen, followed;
    };

    Session open(const User& user, const QByteArray& passwordStamp, const QString& address);
    // The live session of the token, its idle time restarted; none when there is none.
    std::optional<Session> find(const QByteArray& token);
    // Whether the token's session still lives, without restarting its idle time.
    bool alive(const QByteArray& token);
    void close(const QByteArray& token);
    // Ends every session of the user but the one of `keep` (a password was changed, the user
    // deleted); `keep` goes on with the new password's stamp.
    void closeUser(qint64 userId, const QByteArray& keep = {}, const QByteArray& keptStamp = {});
    // The user's sessions go on with the new role.
    void setRole(qint64 userId, Role role);

    // Whether the session was last compared with its stored user kFollowSeconds ago or more.
    bool followDue(const QByteArray& token);
    // The user's sessions made to follow the stored user (none when deleted): those of another
    // user of that id or of another password end, the others take the stored role.
    void follow(qint64 userId, const std::optional<User>& stored, const QByteArray& storedStamp);

private:
    bool expired(const Session& s, const QDateTime& now) const;

    std::mutex m_mutex;
    QHash<QByteArray, Session> m_sessions;
};

// A random token of 32 bytes, URL-safe Base64.
QByteArray RandomToken();
// A short digest of a stored password hash, telling one hash from another.
QByteArray PasswordStamp(const QByteArray& hash);
