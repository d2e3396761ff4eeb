#include "central/PgConnection.h"

#include <libpq-fe.h>

#include <vector>

QString ConnInfoRefusal(const QString& connInfo) {
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(connInfo.toUtf8().constData(), &parseError);
    if (!options) {
        // libpq's message names the fault, never a value.
        const QString text = parseError ? QString::fromUtf8(parseError).trimmed() : QString();
        PQfreemem(parseError);
        return QStringLiteral("中心数据库的连接字符串无法解析: ") + text;
    }
    bool password = false;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (qstrcmp(o->keyword, "password") == 0 && o->val && *o->val)
            password = true;
    }
    PQconninfoFree(options);
    if (password)
        return QStringLiteral("中心数据库的连接字符串不得包含密码；请把密码写在 ~/.pgpass 中，"
                              "或用环境变量 PGPASSWORD 给出。");
    return {};
}

PgConnection::PgConnection() = default;

PgConnection::~PgConnection() {
    close();
}

bool PgConnection::open(const QString& connInfo, int timeoutSeconds, QString* error) {
    close();
    const QByteArray timeout = QByteArray::number(timeoutSeconds);
    const QByteArray info = connInfo.toUtf8();
    // Later entries win: the string's own connect_timeout overrides ours.
    const char* keys[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {timeout.constData(), "timingplaymusic", info.constData(), nullptr};
    m_conn = PQconnectdbParams(keys, values, 1);
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return true;
    if (error)
        *error = lastError();
    close();
    return false;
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
    bytes.reserve(size_t(params.size()));
    std::vector<const char*> values;
    for (const QString& p : params) {
        bytes.push_back(p.toUtf8());
        values.push_back(p.isNull() ? nullptr : bytes.back().constData());
    }
    PGresult* result =
        PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (ok && rows) {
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
