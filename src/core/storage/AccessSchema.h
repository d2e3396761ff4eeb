#pragma once

#include "core/storage/DbResult.h"

class Database;

// The tables of who may use the program and of what was changed by whom: the users
// (tb_User) and the audit trail (tb_Audit). A file from before has neither; each is added the
// first time something is stored in it, so until then the file stays as it was.

DbResult UserTablePresent(Database& db, bool* present);
DbResult AuditTablePresent(Database& db, bool* present);
// Add the table when it is missing; inside a caller's transaction the statement joins it.
DbResult EnsureUserTable(Database& db);
DbResult EnsureAuditTable(Database& db);
// The statement that makes tb_User when it is missing, for a connection of its own (a player's
// catch-up writes the campus's users into it).
const char* UserTableStatement();
