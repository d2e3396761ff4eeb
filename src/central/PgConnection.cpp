/*
 * Opens a libpq connection under the rules PlanConnInfo sets and runs parameterized statements on
 * it. open plans first and refuses without contacting any server. connect then starts a
 * non-blocking connection and polls it to a deadline, keeping the status from before each step so
 * that a failure can be classed as TLS, timeout or other. exec binds text parameters and copies
 * each result row into PgRows. The failure kind stays in m_failure until the next open.
 */
#include "central/PgConnection.h"

#include <QDeadlineTimer>

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <vector>

PgConnection::PgConnection() = default;

PgConnection::~PgConnection() {
    close();
}

bool PgConnection::open(const QString& connInfo, int timeoutSeconds, QString* error) {
    // Any earlier connection is dropped first, so a failed open leaves none behind.
    close();
    const ConnInfoPlan plan = PlanConnInfo(connInfo);
    // A refused string never reaches connect, so nothing is sent.
    m_failure = plan.refusal.isEmpty() ? connect(connInfo, plan, timeoutSeconds) : Failure::Refused;
    if (m_failure == Failure::None)
        return true;
    if (error) {
        if (m_failure == Failure::Refused)
            *error = plan.refusal;
        else if (m_failure == Failure::TimedOut)
            *error = QStringLiteral("连接超时");
        else if (m_failure == Failure::Tls)
            *error = QStringLiteral("没有建立经过验证的 TLS 连接 (服务器证书不是由受信任的根证书"
                                    "签发、与主机名不符，或服务器未开启 SSL)，没有发送登录信息: ") +
                     lastError();
        else
            *error = lastError();
    }
    // Closed on failure so isOpen is false; the message was taken from the connection before this.
    close();
    return false;
}

PgConnection::Failure PgConnection::connect(const QString& connInfo, const ConnInfoPlan& plan,
                                            int timeoutSeconds) {
    const QByteArray info = connInfo.toUtf8();
    // Later entries win: ours come after the string only where the plan raises what it asks.
    std::vector<const char*> keys{"application_name", "dbname"};
    std::vector<const char*> values{"timingplaymusic", info.constData()};
    if (plan.remote) {
        // PlanConnInfo has already refused any other sslmode for a remote string, so this only
        // adds verify-full where the string named none; GSS encryption is turned off so the
        // channel is TLS.
        keys.insert(keys.end(), {"sslmode", "gssencmode"});
        values.insert(values.end(), {"verify-full", "disable"});
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectStartParams(keys.data(), values.data(), 1);
    if (!m_conn || PQstatus(m_conn) == CONNECTION_BAD)
        return Failure::Other;
    // Polled here rather than with PQconnectdb, to see the step a failure came in: one during
    // the TLS handshake is a server that could not be verified.
    const int seconds = plan.timeoutSeconds > 0 ? std::max(2, plan.timeoutSeconds) : timeoutSeconds;
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    ConnStatusType step = PQstatus(m_conn);
    // Starts as writing, the state an asynchronous libpq connect begins in, so the first wait is
    // for the socket to become writable.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED)
            return step == CONNECTION_SSL_STARTUP ? Failure::Tls : Failure::Other;
        pollfd fd{PQsocket(m_conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return Failure::TimedOut;
        // Waits at most one second at a time; an interrupted or idle wait goes back round to the
        // deadline check.
        const int ready = ::poll(&fd, 1, int(std::min<qint64>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            return Failure::Other;
        if (ready <= 0)
            continue;
        step = PQstatus(m_conn);
        state = PQconnectPoll(m_conn);
    }
    return Failure::None;
}

void PgConnection::close() {
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
}

bool PgConnection::isOpen() const {
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

QString PgConnection::lastError() const {
    if (!m_conn)
        return QStringLiteral("没有连接");
    return QString::fromUtf8(PQerrorMessage(m_conn)).simplified();
}

bool PgConnection::exec(const char* sql, const QStringList& params, PgRows* rows, QString* error) {
    if (!m_conn) {
        if (error)
            *error = lastError();
        return false;
    }
    std::vector<QByteArray> bytes;
    // Reserved up front so the vector never reallocates while `values` holds pointers into its
    // elements.
    bytes.reserve(size_t(params.size()));
    std::vector<const char*> values;
    for (const QString& p : params) {
        bytes.push_back(p.toUtf8());
        // A null QString is passed as a null pointer, which libpq sends as SQL NULL.
        values.push_back(p.isNull() ? nullptr : bytes.back().constData());
    }
    PGresult* result =
        PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (ok && rows) {
        // Rows are replaced only on success; a failed statement leaves *rows as it was.
        rows->rows.clear();
        const int n = PQntuples(result), columns = PQnfields(result);
        for (int r = 0; r < n; ++r) {
            QStringList row;
            for (int c = 0; c < columns; ++c)
                row << (PQgetisnull(result, r, c) ? QString()
                                                  : QString::fromUtf8(PQgetvalue(result, r, c)));
            rows->rows << row;
        }
    }
    if (!ok && error)
        *error = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn))
                     .simplified();
    PQclear(result);
    return ok;
}
