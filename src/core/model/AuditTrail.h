#pragma once

#include "core/storage/DbResult.h"
#include "core/storage/SqliteHelper.h"

#include <QList>
#include <QString>

#include <functional>

class Database;

// The user names the audit trail gives the window and the command line on the machine itself.
inline const QString kLocalWindowActor = QStringLiteral("本机窗口");
inline const QString kLocalCommandActor = QStringLiteral("本机命令行");

// Who makes a change: a user's name and the address they came from, or the window on the
// machine itself (no address).
struct Actor {
    QString user;
    QString address;

    static Actor LocalWindow() { return {kLocalWindowActor, {}}; }
    static Actor LocalCommand() { return {kLocalCommandActor, {}}; }
};

// One row of the audit trail. before and after: the changed rows as JSON (an object for one
// row, an array for several), empty where there was none (an add, a delete); a column that
// holds a secret (a password's hash) is left out.
struct AuditEntry {
    qint64 id = 0;
    QString time; // local time, "yyyy-MM-dd HH:mm:ss"
    QString user, address, action, before, after;
};

// The rows of one table a change touches: "select <columns> from <table> where <where>".
// columns: "*" unless the table holds a secret (a password's hash) that no row may show.
struct AuditedRows {
    QString table;
    QString where;
    SqlParams params;
    QString columns = QStringLiteral("*");
};

// Runs `change` and writes its audit row in one transaction (joining the caller's when one is
// open): the selected rows as they were and as they are after. adding: the change inserts one
// row, recorded as the one inserted last. A change that changes nothing writes no row; a
// failure of the change or of the audit row undoes both. The time is the database's clock.
DbResult AuditedChange(Database& db, const Actor& actor, const QString& action,
                       const AuditedRows& rows, const std::function<DbResult()>& change,
                       bool adding = false);

// The rows `rows` selects as the audit trail records them; empty for none.
DbResult AuditedRowsText(Database& db, const AuditedRows& rows, QString* text);
// Writes one row for a change made outside this database (the settings file, the central
// server): before and after as the caller made them, with no secret in either. Nothing when
// they are the same.
DbResult RecordAudit(Database& db, const Actor& actor, const QString& action, const QString& before,
                     const QString& after);
// The same for a change known to have been made, recorded even when before and after read the
// same (a new password, whose hash no row shows).
DbResult RecordChangedRows(Database& db, const Actor& actor, const QString& action,
                           const QString& before, const QString& after);

// The newest rows of the audit trail first, at most `limit`, after skipping `offset` of them;
// none before the first change.
DbResult ListAudit(Database& db, int limit, QList<AuditEntry>* entries);
DbResult ListAudit(Database& db, int limit, int offset, QList<AuditEntry>* entries);
