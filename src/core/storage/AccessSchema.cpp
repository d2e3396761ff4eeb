/*
 * Looks up and creates the user and audit tables through sqlite_master. ensureTable runs a create
 * statement only after the lookup succeeds and finds the table absent, so an existing file is left
 * untouched until a table is needed.
 */
#include "core/storage/AccessSchema.h"

#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

namespace {

const QString kUserTable = QStringLiteral("tb_User");
const QString kAuditTable = QStringLiteral("tb_Audit");

// The name is bound as a parameter and compared with =, so it must match the stored table name
// exactly.
DbResult tablePresent(Database& db, const QString& table, bool* present) {
    return db.exists(QStringLiteral("select name from sqlite_master where type='table' and "
                                    "name=?"),
                     {table}, present);
}

DbResult ensureTable(Database& db, const QString& table, const QString& create) {
    bool present = false;
    // A failed lookup returns its failure; a table already there returns the lookup's success and
    // no statement runs.
    if (DbResult r = tablePresent(db, table, &present); !r || present)
        return r;
    // IF NOT EXISTS: another program may add it between the look and the statement.
    return db.execute(create);
}

} // namespace

DbResult UserTablePresent(Database& db, bool* present) {
    return tablePresent(db, kUserTable, present);
}

DbResult AuditTablePresent(Database& db, bool* present) {
    return tablePresent(db, kAuditTable, present);
}

const char* UserTableStatement() {
    // UserName is UNIQUE, so inserting a second row with the same name fails.
    return "CREATE TABLE IF NOT EXISTS tb_User ("
           " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
           " UserName TEXT NOT NULL UNIQUE,"
           " Role TEXT, PasswordHash TEXT);";
}

DbResult EnsureUserTable(Database& db) {
    return ensureTable(db, kUserTable, QString::fromLatin1(UserTableStatement()));
}

DbResult EnsureAuditTable(Database& db) {
    return ensureTable(db, kAuditTable,
                       QStringLiteral("CREATE TABLE IF NOT EXISTS tb_Audit ("
                                      " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                                      " Time TEXT, UserName TEXT, Address TEXT,"
                                      " Action TEXT, Before TEXT, After TEXT);"));
}
