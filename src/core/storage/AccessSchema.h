#pragma once

#include "core/storage/DbResult.h"

// The tables of who may use the program and of what was changed by whom: the users
// (tb_User) and the audit trail (tb_Audit). A file from before has neither; each is added the
// first time something is stored in it, so until then the file stays as it was.

DbResult UserTablePresent(bool* present);
DbResult AuditTablePresent(bool* present);
// Add the table when it is missing; inside a caller's transaction the statement joins it.
DbResult EnsureUserTable();
DbResult EnsureAuditTable();
// The statement that makes tb_User when it is missing, for a connection of its own (a player's
// catch-up writes the campus's users into it).
const char* UserTableStatement();
