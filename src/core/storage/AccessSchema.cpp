#include "core/storage/AccessSchema.h"

#include "core/storage/SqliteHelper.h"

namespace {

const QString kUserTable = QStringLiteral("tb_User");
const QString kAuditTable = QStringLiteral("tb_Audit");

DbResult tablePresent(const QString& table, bool* present) {
    return RecordExists(QStringLiteral("select name from sqlite_master where type='table' and "
                                       "name=?"),
                        {table}, present);
}

DbResult ensureTable(const QString& table, const QString& create) {
    bool present = false;
    if (DbResult r = tablePresent(table, &present); !r || present)
        return r;
    // IF NOT EXISTS: another program may add it between the look and the statement.
    return ExecuteSQL(create);
}

} // namespace

DbResult UserTablePresent(bool* present) {
    return tablePresent(kUserTable, present);
}

DbResult AuditTablePresent(bool* present) {
    return tablePresent(kAuditTable, present);
}

const char* UserTableStatement() {
    return "CREATE TABLE IF NOT EXISTS tb_User ("
           " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
           " UserName TEXT NOT NULL UNIQUE,"
           " Role TEXT, PasswordHash TEXT);";
}

DbResult EnsureUserTable() {
    return ensureTable(kUserTable, QString::fromLatin1(UserTableStatement()));
}

DbResult EnsureAuditTable() {
    return ensureTable(kAuditTable, QStringLiteral("CREATE TABLE IF NOT EXISTS tb_Audit ("
                                                   " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                                                   " Time TEXT, UserName TEXT, Address TEXT,"
                                                   " Action TEXT, Before TEXT, After TEXT);"));
}
