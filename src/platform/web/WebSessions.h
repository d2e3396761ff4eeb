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
// after half an hour without a request, or twelve hours after login.
class WebSessions {
public:
    static constexpr qint64 kIdleSeconds = 30 * 60;
    static constexpr qint64 kLongestSeconds = 12 * 60 * 60;
    static constexpr qsizetype kMaxSessions = 1000;

    struct Session {
        QByteArray token, csrf;
        User user;
        QString address;
        QDateTime started, lastSeen;
    };

    Session open(const User& user, const QString& address);
    // The live session of the token, its idle time restarted; none when there is none.
    std::optional<Session> find(const QByteArray& token);
    // Whether the token's session still lives, without restarting its idle time.
    bool alive(const QByteArray& token);
    void close(const QByteArray& token);
    // Ends every session of the user but the one of `keep` (a password was changed, the user
    // deleted).
    void closeUser(qint64 userId, const QByteArray& keep = {});
    // The user's sessions go on with the new role.
    void setRole(qint64 userId, Role role);

private:
    bool expired(const Session& s, const QDateTime& now) const;

    std::mutex m_mutex;
    QHash<QByteArray, Session> m_sessions;
};

// A random token of 32 bytes, URL-safe Base64.
QByteArray RandomToken();
