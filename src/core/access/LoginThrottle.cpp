/*
 * Turns failed logins into waits without ever sleeping. failed counts one failure under the
 * account and one under the address, retryAfter gives the later of the two waits, and succeeded
 * drops both entries. Each count first prunes its table through forgetOld, so an entry idle for a
 * day goes and a table never grows past its cap. The clock is only read here.
 */
#include "core/access/LoginThrottle.h"

#include "core/Clock.h"

namespace {

// No wait below three failures. From there the wait doubles with each failure: 3 give 1000 ms, 4
// give 2000 ms and 5 give 4000 ms. 13 would give 1024000 ms, so the cap of 900000 ms applies from
// then on.
qint64 delayMs(int failures) {
    if (failures < LoginThrottle::kFreeFailures)
        return 0;
    const int doublings = failures - LoginThrottle::kFreeFailures;
    // Returning the cap early keeps the shift small, so a huge count never shifts 1000 out of the
    // range of qint64.
    if (doublings >= 30)
        return LoginThrottle::kLongestDelayMs;
    return qMin(LoginThrottle::kFirstDelayMs << doublings, LoginThrottle::kLongestDelayMs);
}

} // namespace

QDateTime LoginThrottle::allowedAt(const QHash<QString, Failures>& table,
                                   const QString& key) const {
    const auto found = table.constFind(key);
    if (found == table.cend())
        return {};
    const qint64 delay = delayMs(found->count);
    if (delay == 0)
        return {};
    const QDateTime at = found->last.addMSecs(delay);
    // A wait that is already over reads as invalid, the same as no wait at all.
    return at > m_clock.now() ? at : QDateTime();
}

QDateTime LoginThrottle::retryAfter(const QString& account, const QString& address) const {
    const QDateTime byAccount = allowedAt(m_accounts, account);
    const QDateTime byAddress = allowedAt(m_addresses, address);
    if (!byAccount.isValid())
        return byAddress;
    if (!byAddress.isValid())
        return byAccount;
    return qMax(byAccount, byAddress);
}

void LoginThrottle::count(QHash<QString, Failures>& table, const QString& key) {
    forgetOld(table);
    Failures& failures = table[key];
    ++failures.count;
    failures.last = m_clock.now();
}

void LoginThrottle::failed(const QString& account, const QString& address) {
    count(m_accounts, account);
    count(m_addresses, address);
}

void LoginThrottle::succeeded(const QString& account, const QString& address) {
    m_accounts.remove(account);
    m_addresses.remove(address);
}

// Keeps the table as small as the guessing of the last day makes it, and never past its cap.
void LoginThrottle::forgetOld(QHash<QString, Failures>& table) const {
    const QDateTime now = m_clock.now();
    table.removeIf([&now](const QHash<QString, Failures>::iterator& it) {
        return it->last.msecsTo(now) > kForgetAfterMs;
    });
    // Removing down to one below the cap leaves room for the key that count adds right after.
    while (table.size() >= kMaxEntries) {
        auto oldest = table.begin();
        for (auto it = table.begin(); it != table.end(); ++it)
            if (it->last < oldest->last)
                oldest = it;
        table.erase(oldest);
    }
}
