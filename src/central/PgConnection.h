#pragma once

#include "central/ConnInfoPolicy.h"

#include <QString>
#include <QStringList>

struct pg_conn;
struct pg_result;

// The rows of one statement, read as text; a null QString stands for NULL.
struct PgRows {
    QList<QStringList> rows;
    QString value(int row, int column) const { return rows.value(row).value(column); }
};

// One libpq connection, used by one thread at a time. Every statement runs with bound
// parameters (PQexecParams); none is built from values.
class PgConnection {
public:
    // Why the last open() failed.
    enum class Failure {
        None,
        Refused,  // the string may not be used (ConnInfoRefusal); nothing was sent
        Tls,      // no verified TLS session: wrong root certificate, host name, or no TLS
        TimedOut, // no answer in time
        Other,    // unreachable, authentication, ...
    };

    PgConnection();
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects (blocking; at most `timeoutSeconds` unless the string sets connect_timeout), as
    // PlanConnInfo allows: a server on another machine only over TLS with its certificate
    // verified, before any password or key is used.
    bool open(const QString& connInfo, int timeoutSeconds, QString* error);
    Failure failure() const { return m_failure; }
    void close();
    bool isOpen() const;
    pg_conn* handle() const { return m_conn; }

    // Runs one statement; `params` bind as text ($1, $2, ...; a null QString as NULL).
    bool exec(const char* sql, const QStringList& params = {}, PgRows* rows = nullptr,
              QString* error = nullptr);
    // The server's last error on this connection, one line.
    QString lastError() const;

private:
    Failure connect(const QString& connInfo, const ConnInfoPlan& plan, int timeoutSeconds);

    pg_conn* m_conn = nullptr;
    Failure m_failure = Failure::None;
};
