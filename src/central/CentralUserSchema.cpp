/*
 * Creates and checks the central server's user and audit tables, and seeds them from a local
 * database's tb_User. EnsureCentralUserTables builds tpm_user with its indexes and triggers only
 * when that table is absent, then adds the audit table and tpm_player's uploaded_audit_id column.
 * CentralUserTablesExist checks all three in one query. ImportLocalUsers inserts the local users
 * one by one in ID order, keeps their ids only on an empty tpm_user, and then moves the id
 * sequence past them. Every function returns false with the error when a step fails.
 */
#include "central/CentralUserSchema.h"

#include "central/PgConnection.h"
#include "core/storage/AccessSchema.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

namespace {

// tpm_stamp() and tpm_keep_deleted() are the schedule tables' (CentralSchema.cpp).
const char* const kUserTable[] = {
    "CREATE TABLE tpm_user ("
    " id bigserial PRIMARY KEY, username text NOT NULL, role text, passwordhash text,"
    " deleted boolean NOT NULL DEFAULT false, revision bigint NOT NULL DEFAULT 0)",
    "CREATE UNIQUE INDEX tpm_user_live_name ON tpm_user (username) WHERE NOT deleted",
    "CREATE INDEX tpm_user_revision ON tpm_user (revision)",
    "CREATE TRIGGER tpm_user_stamp BEFORE INSERT OR UPDATE ON tpm_user"
    " FOR EACH ROW EXECUTE FUNCTION tpm_stamp()",
    "CREATE TRIGGER tpm_user_delete BEFORE DELETE ON tpm_user"
    " FOR EACH ROW EXECUTE FUNCTION tpm_keep_deleted()",
};

// Written with IF NOT EXISTS so it runs on every call; the server holds one row per player and
// local row id.
const char* const kAuditTable =
    "CREATE TABLE IF NOT EXISTS tpm_audit ("
    " player text NOT NULL, local_id bigint NOT NULL, time text, username text, address text,"
    " action text, before text, after text, PRIMARY KEY (player, local_id))";

// Needs tpm_player to exist already; players already there get 0, so none of their audit rows
// counts as held.
const char* const kAuditMark = "ALTER TABLE tpm_player"
                               " ADD COLUMN IF NOT EXISTS uploaded_audit_id bigint NOT NULL"
                               " DEFAULT 0";

// to_regclass gives NULL for a name that resolves to no relation, so the query returns
// PostgreSQL's boolean text; anything but t counts as absent.
bool tableExists(PgConnection& db, const char* table, bool* exists, QString* error) {
    PgRows rows;
    if (!db.exec("SELECT to_regclass($1) IS NOT NULL", {QString::fromLatin1(table)}, &rows, error))
        return false;
    *exists = rows.value(0, 0) == QLatin1String("t");
    return true;
}

} // namespace

bool CentralUserTablesExist(PgConnection& db, bool* exist, QString* error) {
    PgRows rows;
    // All three parts must hold; a server that has both tables but lacks the column still reads as
    // lacking them.
    if (!db.exec("SELECT to_regclass('tpm_user') IS NOT NULL AND to_regclass('tpm_audit') IS NOT"
                 " NULL AND EXISTS (SELECT 1 FROM information_schema.columns WHERE table_name ="
                 " 'tpm_player' AND column_name = 'uploaded_audit_id')",
                 {}, &rows, error))
        return false;
    *exist = rows.value(0, 0) == QLatin1String("t");
    return true;
}

bool EnsureCentralUserTables(PgConnection& db, QString* error) {
    bool users = false;
    if (!tableExists(db, "tpm_user", &users, error))
        return false;
    // These CREATE statements have no IF NOT EXISTS, so they run only when tpm_user is missing,
    // and the first one to fail stops the rest.
    if (!users)
        for (const char* statement : kUserTable)
            if (!db.exec(statement, {}, nullptr, error))
                return false;
    return db.exec(kAuditTable, {}, nullptr, error) && db.exec(kAuditMark, {}, nullptr, error);
}

bool ImportLocalUsers(PgConnection& db, Database& local, CentralUserImport* counts,
                      QString* error) {
    *counts = {};
    bool present = false;
    // Having no local tb_User is not a failure: the counts stay zero and the result of the
    // presence check is returned.
    if (const DbResult r = UserTablePresent(local, &present); !r || !present) {
        *error = r.error();
        return r.ok();
    }
    QList<QStringList> users;
    if (const DbResult r = local.queryFields(
            QStringLiteral("select ID, UserName, Role, PasswordHash from tb_User order by ID"), {},
            {QStringLiteral("ID"), QStringLiteral("UserName"), QStringLiteral("Role"),
             QStringLiteral("PasswordHash")},
            &users);
        !r) {
        *error = r.error();
        return false;
    }
    PgRows any;
    if (!db.exec("SELECT count(*) FROM tpm_user", {}, &any, error))
        return false;
    // Ids are kept only where none can be taken; otherwise the sequence gives them.
    const bool keepIds = any.value(0, 0) == QLatin1String("0");
    for (const QStringList& u : users) {
        PgRows added;
        // With kept ids all four columns go in as read. Otherwise u.mid(1) drops the ID, making $1
        // to $3 the name, role and hash, and no row comes back when a live user already has the
        // name.
        const bool ok = keepIds
                            ? db.exec("INSERT INTO tpm_user (id, username, role, passwordhash)"
                                      " VALUES ($1, $2, $3, $4) RETURNING id",
                                      u, &added, error)
                            : db.exec("INSERT INTO tpm_user (username, role, passwordhash)"
                                      " SELECT $1, $2, $3 WHERE NOT EXISTS (SELECT 1 FROM tpm_user"
                                      " WHERE username = $1 AND NOT deleted) RETURNING id",
                                      u.mid(1), &added, error);
        if (!ok) {
            // The server may quote the failing row; the hash is never printed.
            if (!u.value(3).isEmpty())
                error->replace(u.value(3), QStringLiteral("***"));
            return false;
        }
        // A returned row counts as added; no row counts as skipped.
        ++(added.rows.isEmpty() ? counts->skipped : counts->added);
    }
    // Explicit ids leave the sequence untouched. setval with false makes the next generated id
    // max+1: local ids 1, 4 and 9 give 10 next.
    return !keepIds ||
           db.exec("SELECT setval('tpm_user_id_seq', (SELECT coalesce(max(id), 0) + 1 FROM"
                   " tpm_user), false)",
                   {}, nullptr, error);
}
