#pragma once

#include <QString>
#include <QStringList>

#include <memory>

struct pg_conn;
struct pg_result;

// Why a connection string cannot be used: it does not parse, or it holds a password (a
// password comes only from ~/.pgpass or the environment, so that it is never on a command line
// nor in a settings file). Empty when it can be used. The string itself is never in the text.
QString ConnInfoRefusal(const QString& connInfo);

// The rows of one statement, read as text; a null QString stands for NULL.
struct PgRows {
    QList<QStringList> rows;
    QString value(int row, int column) const { return rows.value(row).value(column); }
};

// One libpq connection, used by one thread at a time. Every statement runs with bound
// parameters (PQexecParams); none is built from values.
class PgConnection {
public:
    PgConnection();
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Connects (blocking; at most `timeoutSeconds` unless the string sets connect_timeout).
    bool open(const QString& connInfo, int timeoutSeconds, QString* error);
    void close();
    bool isOpen() const;
    pg_conn* handle() const { return m_conn; }

    // Runs one statement; `params` bind as text ($1, $2, ...; a null QString as NULL).
    bool exec(const char* sql, const QStringList& params = {}, PgRows* rows = nullptr,
              QString* error = nullptr);
    // The server's last error on this connection, one line.
    QString lastError() const;

private:
    pg_conn* m_conn = nullptr;
};
