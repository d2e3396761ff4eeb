/*
 * Records changes to database tables in tb_Audit as JSON snapshots of the affected rows, taken
 * before and after the change. AuditedChange opens a transaction, or a savepoint inside one the
 * caller already holds. It reads the rows, runs the change and compares total_changes() to see
 * whether anything was written. It then reads the rows again and inserts the audit row, so the
 * change and its record commit or roll back together. Other entry points write audit rows directly
 * or list them newest first.
 */
#include "core/model/AuditTrail.h"

#include "core/storage/AccessSchema.h"
#include "core/storage/Database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Takes the first field of the first row, or an empty string when there is no row; the query's
// result is returned either way.
DbResult scalar(Database& db, const QString& sql, QString* value) {
    const TSQLiteTable table = db.query(sql);
    *value = table.Count() > 0 ? table.FieldAsString(0) : QString();
    return table.result();
}

// total_changes() counts every row changed on this connection; comparing two readings shows
// whether a change wrote anything. An empty or unreadable text counts as 0.
DbResult totalChanges(Database& db, qint64* count) {
    QString text;
    const DbResult result = scalar(db, QStringLiteral("select total_changes()"), &text);
    *count = text.toLongLong();
    return result;
}

// Columns whose values the audit trail never holds.
bool secretColumn(const QString& column) {
    return column.compare(QLatin1String("PasswordHash"), Qt::CaseInsensitive) == 0;
}

// The selected rows as JSON: an object for one row, an array for several, empty for none; the
// secret columns left out.
DbResult rowsText(Database& db, const AuditedRows& rows, const QString& where,
                  const SqlParams& params, QString* text) {
    const QString& table = rows.table;
    text->clear();
    bool present = false;
    // A missing table returns the successful exists() result with `text` still empty.
    if (DbResult r = db.exists(QStringLiteral("select name from sqlite_master where "
                                              "type='table' and name=?"),
                               {table}, &present);
        !r || !present)
        return r;
    // The columns, table and where clause are pasted into the statement, and only `params` are
    // bound.
    TSQLiteTable found = db.query(
        QStringLiteral("select %1 from %2 where %3 order by ID").arg(rows.columns, table, where),
        params);
    if (!found.result())
        return found.result();
    QJsonArray array;
    for (; !found.Eof(); found.Next()) {
        QJsonObject row;
        for (int c = 0; c < found.Columns().size(); ++c)
            if (!secretColumn(found.Columns().at(c)))
                row.insert(found.Columns().at(c), found.FieldAsString(c));
        array.append(row);
    }
    // No matching rows leaves `text` empty rather than writing "[]".
    if (array.isEmpty())
        return {};
    const QJsonDocument document =
        array.size() == 1 ? QJsonDocument(array.first().toObject()) : QJsonDocument(array);
    *text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    return {};
}

// BEGIN IMMEDIATE on its own, a savepoint inside a caller's transaction: either way the
// change and its row are undone together.
class Transaction {
public:
    // Decided once, here: whether a transaction was already open picks between its own transaction
    // and a savepoint for both begin and end.
    explicit Transaction(Database& db) : m_db(db), m_own(!db.transactionOpen()) {}
    DbResult begin() {
        return m_db.execute(m_own ? QStringLiteral("BEGIN IMMEDIATE;")
                                  : QStringLiteral("SAVEPOINT audited;"));
    }
    DbResult end(const DbResult& result) {
        // A failed COMMIT or RELEASE undoes the work and returns the commit's error in place of
        // the change's success.
        if (result) {
            if (DbResult r = m_db.execute(m_own ? QStringLiteral("COMMIT;")
                                                : QStringLiteral("RELEASE audited;"));
                !r) {
                undo();
                return r;
            }
            return result;
        }
        undo();
        return result;
    }

private:
    void undo() {
        // A failed statement may have ended the transaction already.
        if (!m_db.transactionOpen())
            return;
        if (m_own) {
            m_db.execute(QStringLiteral("ROLLBACK;"));
        } else {
            // ROLLBACK TO keeps the savepoint on the stack, so RELEASE must follow to remove it.
            m_db.execute(QStringLiteral("ROLLBACK TO audited;"));
            m_db.execute(QStringLiteral("RELEASE audited;"));
        }
    }
    Database& m_db;
    bool m_own;
};

DbResult insertRow(Database& db, const Actor& actor, const QString& action, const QString& before,
                   const QString& after) {
    // The audit table is ensured first, so the first audited change creates it.
    if (DbResult r = EnsureAuditTable(db); !r)
        return r;
    return db.execute(QStringLiteral("insert into tb_Audit (Time, UserName, Address, Action, "
                                     "Before, After) values (datetime('now','localtime'),"
                                     "?,?,?,?,?)"),
                      {actor.user, actor.address, action, before, after});
}

DbResult auditedBody(Database& db, const Actor& actor, const QString& action,
                     const AuditedRows& rows, const std::function<DbResult()>& change,
                     bool adding) {
    QString before, after;
    // An added row has no earlier state, so `before` stays empty.
    if (!adding)
        if (DbResult r = rowsText(db, rows, rows.where, rows.params, &before); !r)
            return r;
    qint64 changesBefore = 0, changesAfter = 0;
    if (DbResult r = totalChanges(db, &changesBefore); !r)
        return r;
    if (DbResult r = change(); !r)
        return r;
    if (DbResult r = totalChanges(db, &changesAfter); !r)
        return r;
    // For example, 40 before and 40 after means the change touched no row: no audit row is
    // written, and success is returned.
    if (changesAfter == changesBefore)
        return {};
    DbResult read;
    // A new row is found by last_insert_rowid(), because `rows.where` cannot name it yet.
    if (adding) {
        QString id;
        if (DbResult r = scalar(db, QStringLiteral("select last_insert_rowid()"), &id); !r)
            return r;
        read = rowsText(db, rows, QStringLiteral("ID =?"), {id.toLongLong()}, &after);
    } else {
        read = rowsText(db, rows, rows.where, rows.params, &after);
    }
    if (!read)
        return read;
    return insertRow(db, actor, action, before, after);
}

} // namespace

DbResult AuditedRowsText(Database& db, const AuditedRows& rows, QString* text) {
    return rowsText(db, rows, rows.where, rows.params, text);
}

DbResult AuditedChange(Database& db, const Actor& actor, const QString& action,
                       const AuditedRows& rows, const std::function<DbResult()>& change,
                       bool adding) {
    Transaction transaction(db);
    if (DbResult r = transaction.begin(); !r)
        return r;
    // The body's result decides the outcome: any failure inside it rolls back the change together
    // with its audit row.
    return transaction.end(auditedBody(db, actor, action, rows, change, adding));
}

DbResult RecordAudit(Database& db, const Actor& actor, const QString& action, const QString& before,
                     const QString& after) {
    // Identical snapshots record nothing; RecordChangedRows below writes even then.
    if (before == after)
        return {};
    return insertRow(db, actor, action, before, after);
}

DbResult RecordChangedRows(Database& db, const Actor& actor, const QString& action,
                           const QString& before, const QString& after) {
    return insertRow(db, actor, action, before, after);
}

DbResult ListAudit(Database& db, int limit, QList<AuditEntry>* entries) {
    return ListAudit(db, limit, 0, entries);
}

DbResult ListAudit(Database& db, int limit, int offset, QList<AuditEntry>* entries) {
    entries->clear();
    bool present = false;
    // With no audit table, this returns success and an empty list.
    if (DbResult r = AuditTablePresent(db, &present); !r || !present)
        return r;
    // Newest first; a negative limit or offset is raised to 0, and a limit of 0 yields no rows.
    return db.queryEach(
        QStringLiteral("select ID, Time, UserName, Address, Action, Before, After from tb_Audit "
                       "order by ID desc limit ? offset ?"),
        {qMax(0, limit), qMax(0, offset)},
        {QStringLiteral("ID"), QStringLiteral("Time"), QStringLiteral("UserName"),
         QStringLiteral("Address"), QStringLiteral("Action"), QStringLiteral("Before"),
         QStringLiteral("After")},
        [entries](const QStringList& f) {
            // Fields arrive in the order of the select list: ID, Time, UserName, Address, Action,
            // Before, After.
            entries->append({f[0].toLongLong(), f[1], f[2], f[3], f[4], f[5], f[6]});
        });
}
