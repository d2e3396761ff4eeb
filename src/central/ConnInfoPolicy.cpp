/*
 * Decides whether a libpq connection string may be used and how. PlanConnInfo parses the string
 * and picks out the password, key passphrase, sslmode and connect_timeout it states itself. It
 * then judges from the values libpq would really use whether any host is another machine:
 * effectiveValues lays the string's values over libpq's defaults, allHostsHere walks the host and
 * hostaddr lists, and isThisMachine judges each entry. ConnInfoRefusal returns only the plan's
 * refusal.
 */
#include "central/ConnInfoPolicy.h"

#include <QHash>
#include <QStringList>

#include <libpq-fe.h>

#include <arpa/inet.h>

#include <algorithm>

namespace {

// A unix socket (a path, or an abstract name after '@'), localhost or a loopback address.
bool isThisMachine(const QString& host) {
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@')))
        return true;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

// The values libpq will use: the string's own, else its defaults (environment, PGSERVICE).
QHash<QByteArray, QString> effectiveValues(PQconninfoOption* given) {
    QHash<QByteArray, QString> values;
    if (PQconninfoOption* defaults = PQconndefaults()) {
        for (PQconninfoOption* o = defaults; o->keyword; ++o)
            if (o->val && *o->val)
                values.insert(o->keyword, QString::fromUtf8(o->val));
        PQconninfoFree(defaults);
    }
    // Inserted after the defaults, so the string's own value replaces a default under the same
    // keyword.
    for (PQconninfoOption* o = given; o->keyword; ++o)
        if (o->val && *o->val)
            values.insert(o->keyword, QString::fromUtf8(o->val));
    return values;
}

// Whether every host libpq may try is this machine. The n-th hostaddr, when given, is where
// the n-th host is reached. A service file may name any host: it counts as another machine.
bool allHostsHere(const QHash<QByteArray, QString>& values) {
    if (!values.value("service").isEmpty())
        return false;
    // Splitting an absent or empty value gives one empty entry, which isThisMachine accepts, so a
    // string with no host at all counts as this machine.
    const QStringList hosts = values.value("host").split(QLatin1Char(','));
    const QStringList addresses = values.value("hostaddr").split(QLatin1Char(','));
    for (qsizetype i = 0; i < std::max(hosts.size(), addresses.size()); ++i) {
        const QString address = addresses.value(i).trimmed();
        if (!isThisMachine(address.isEmpty() ? hosts.value(i).trimmed() : address))
            return false;
    }
    return true;
}

} // namespace

ConnInfoPlan PlanConnInfo(const QString& connInfo) {
    ConnInfoPlan plan;
    char* parseError = nullptr;
    // Only the string itself is parsed here, so the password and sslpassword checks below see what
    // it states, not values from the environment.
    PQconninfoOption* given = PQconninfoParse(connInfo.toUtf8().constData(), &parseError);
    if (!given) {
        // libpq's message names the fault, never a value.
        const QString text = parseError ? QString::fromUtf8(parseError).trimmed() : QString();
        PQfreemem(parseError);
        plan.refusal = QStringLiteral("中心数据库的连接字符串无法解析: ") + text;
        return plan;
    }
    QString password, keyPassword, sslmode;
    for (PQconninfoOption* o = given; o->keyword; ++o) {
        if (!o->val || !*o->val)
            continue;
        const QString value = QString::fromUtf8(o->val);
        if (qstrcmp(o->keyword, "password") == 0)
            password = value;
        else if (qstrcmp(o->keyword, "sslpassword") == 0)
            keyPassword = value;
        else if (qstrcmp(o->keyword, "sslmode") == 0)
            sslmode = value;
        else if (qstrcmp(o->keyword, "connect_timeout") == 0)
            plan.timeoutSeconds = std::max(0, value.toInt());
    }
    // Computed before PQconninfoFree, since effectiveValues reads the parsed options.
    plan.remote = !allHostsHere(effectiveValues(given));
    PQconninfoFree(given);
    // Checked in this order, so a string with both a password and a weaker sslmode is refused for
    // the password alone.
    if (!password.isEmpty())
        plan.refusal =
            QStringLiteral("中心数据库的连接字符串不得包含密码；请把密码写在 ~/.pgpass 中，"
                           "或用环境变量 PGPASSWORD 给出。");
    else if (!keyPassword.isEmpty())
        plan.refusal =
            QStringLiteral("中心数据库的连接字符串不得包含客户端私钥的口令 (sslpassword)；"
                           "请使用不加口令、只有本账户可读的私钥文件。");
    else if (plan.remote && !sslmode.isEmpty() && sslmode != QLatin1String("verify-full"))
        plan.refusal =
            QStringLiteral("中心数据库不在本机，只能经 TLS 连接并验证服务器证书：连接字符串"
                           "中的 sslmode 须为 verify-full (或不写 sslmode)，"
                           "服务器证书须由 sslrootcert 或 ~/.postgresql/root.crt "
                           "中的根证书签发。");
    return plan;
}

QString ConnInfoRefusal(const QString& connInfo) {
    return PlanConnInfo(connInfo).refusal;
}
