#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

class Clock;

// Slows down guessing passwords: after a few failed logins of one account, or from one
// address, each further try must wait, twice as long after every failure, up to a cap. It
// never sleeps: it answers when the next try may come, and the front end refuses until then.
// A success clears the account's and the address's failures.
class LoginThrottle {
public:
    // Failures that cost nothing, the wait after the next one and the longest wait.
    static constexpr int kFreeFailures = 3;
    static constexpr qint64 kFirstDelayMs = 1000;
    static constexpr qint64 kLongestDelayMs = 15 * 60 * 1000;
    // Failures are forgotten after a day without one; each table keeps at most this many
    // accounts or addresses (the one failed longest ago goes first).
    static constexpr qint64 kForgetAfterMs = 24 * 60 * 60 * 1000;
    static constexpr qsizetype kMaxEntries = 10000;

    explicit LoginThrottle(const Clock& clock) : m_clock(clock) {}

    // When a login of the account from the address may be tried: an invalid time when it may
    // be now, else the time after which to try again.
    QDateTime retryAfter(const QString& account, const QString& address) const;
    void failed(const QString& account, const QString& address);
    void succeeded(const QString& account, const QString& address);

private:
    struct Failures {
        int count = 0;
        QDateTime last;
    };
    // The first time a key's next try may come; invalid when now.
    QDateTime allowedAt(const QHash<QString, Failures>& table, const QString& key) const;
    void count(QHash<QString, Failures>& table, const QString& key);
    void forgetOld(QHash<QString, Failures>& table) const;

    const Clock& m_clock;
    QHash<QString, Failures> m_accounts;
    QHash<QString, Failures> m_addresses;
};
