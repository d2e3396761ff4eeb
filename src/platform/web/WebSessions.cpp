#include "platform/web/WebSessions.h"

#include <QRandomGenerator>

QByteArray RandomToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                          bytes.size() / 4);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

bool WebSessions::expired(const Session& s, const QDateTime& now) const {
    return s.lastSeen.secsTo(now) > kIdleSeconds || s.started.secsTo(now) > kLongestSeconds;
}

WebSessions::Session WebSessions::open(const User& user, const QString& address) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    Session s{RandomToken(), RandomToken(), user, address, now, now};
    std::lock_guard lock(m_mutex);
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
    if (expired(*it, now)) {
        m_sessions.erase(it);
        return std::nullopt;
    }
    it->lastSeen = now;
    return *it;
}

bool WebSessions::alive(const QByteArray& token) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.constFind(token);
    return it != m_sessions.constEnd() && !expired(*it, now);
}

void WebSessions::closeUser(qint64 userId, const QByteArray& keep) {
    std::lock_guard lock(m_mutex);
    m_sessions.removeIf(
        [&](const auto& it) { return it.value().user.id == userId && it.key() != keep; });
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
