/*
 * Keeps web logins in a mutex-guarded hash keyed by session token: open() creates a session with
 * fresh cookie and CSRF tokens, find() and alive() look one up, and closeUser(), setRole() and
 * follow() bring a user's sessions in line with changes to that user. Expired sessions are dropped
 * lazily, when open() sweeps the hash or when find() meets one; nothing runs on a timer. Every
 * member that touches the hash holds the mutex while it does, and lookups hand back copies, so
 * callers never hold a reference into the hash.
 */
#include "platform/web/WebSessions.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

QByteArray RandomToken() {
    // Eight 32-bit words from the system generator fill the 32 bytes; Base64url without padding
    // turns them into 43 characters.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / 4);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray PasswordStamp(const QByteArray& hash) {
    // Only the first 16 of the 32 digest bytes are kept.
    return QCryptographicHash::hash(hash, QCryptographicHash::Sha256).left(16);
}

bool WebSessions::expired(const Session& s, const QDateTime& now) const {
    // Strictly greater: a session idle exactly 1800 seconds still lives, one idle 1801 seconds is
    // expired; the same holds at twelve hours after login.
    return s.lastSeen.secsTo(now) > kIdleSeconds || s.started.secsTo(now) > kLongestSeconds;
}

WebSessions::Session WebSessions::open(const User& user, const QByteArray& passwordStamp,
                                       const QString& address) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Started, last seen and last followed all begin now, so followDue() stays false for the first
    // kFollowSeconds.
    Session s{RandomToken(), RandomToken(), user, passwordStamp, address, now, now, now};
    std::lock_guard lock(m_mutex);
    // Expired sessions are swept first, so the cap below evicts a live session only when 1000 live
    // ones remain.
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = expired(*it, now) ? m_sessions.erase(it) : std::next(it);
    if (m_sessions.size() >= kMaxSessions) {
        // The one idle longest makes room.
        auto oldest = m_sessions.begin();
        for (auto it = m_sessions.begin(); it != m_sessions.end(); ++it)
            if (it->lastSeen < oldest->lastSeen)
                oldest = it;
        m_sessions.erase(oldest);
    }
    m_sessions.insert(s.token, s);
    return s;
}

std::optional<WebSessions::Session> WebSessions::find(const QByteArray& token) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(token);
    if (it == m_sessions.end())
        return std::nullopt;
    // An expired session met by token is erased here rather than waiting for the next sweep in
    // open().
    if (expired(*it, now)) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    // Each successful lookup restarts the idle clock; alive() is the lookup that does not.
    it->lastSeen = now;
    return *it;
}

bool WebSessions::alive(const QByteArray& token) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.constFind(token);
    // An expired entry is only reported here, not erased.
    return it != m_sessions.constEnd() && !expired(*it, now);
}

void WebSessions::closeUser(qint64 userId, const QByteArray& keep, const QByteArray& keptStamp) {
    std::lock_guard lock(m_mutex);
    // When keep names no session of this user, every session of the user ends.
    m_sessions.removeIf(
        [&](const auto& it) { return it.value().user.id == userId && it.key() != keep; });
    // The kept session takes the new stamp only when one is given, so follow() later compares it
    // with the stored password.
    if (auto it = m_sessions.find(keep); it != m_sessions.end() && !keptStamp.isEmpty())
        it->passwordStamp = keptStamp;
}

bool WebSessions::followDue(const QByteArray& token) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.constFind(token);
    // Measured from followed, which open() and follow() set; a token with no session is never due.
    return it != m_sessions.constEnd() && it->followed.secsTo(now) >= kFollowSeconds;
}

void WebSessions::follow(qint64 userId, const std::optional<User>& stored,
                         const QByteArray& storedStamp) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(m_mutex);
    // A deleted user's id may be given to a new user: the name tells them apart.
    m_sessions.removeIf([&](const auto& it) {
        const Session& s = it.value();
        // A session ends when the stored user is gone, carries another name, or has a password
        // stamp other than the one the session holds.
        return s.user.id == userId &&
               (!stored || stored->name != s.user.name || s.passwordStamp != storedStamp);
    });
    // Every session still left for this id passed the check above with stored present, so stored
    // is never dereferenced empty here.
    for (Session& s : m_sessions)
        if (s.user.id == userId) {
            s.user.role = stored->role;
            // Resetting followed postpones the next comparison by kFollowSeconds.
            s.followed = now;
        }
}

void WebSessions::setRole(qint64 userId, Role role) {
    std::lock_guard lock(m_mutex);
    for (Session& s : m_sessions)
        if (s.user.id == userId)
            s.user.role = role;
}

void WebSessions::close(const QByteArray& token) {
    std::lock_guard lock(m_mutex);
    m_sessions.remove(token);
}
