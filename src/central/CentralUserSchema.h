#pragma once

#include <QString>

class Database;
class PgConnection;

// The campus's users and audit trail on the central server:
//   tpm_user   the users of every player's web page: name (unique among live rows), role and
//              argon2id password hash; stamped with a revision and notified like the schedule
//              tables, only marked deleted, so that the players' catch-up brings every change;
//   tpm_audit  every player's audit trail, keyed by player and the player's local row id;
// and tpm_player.uploaded_audit_id, the highest local audit row id the server holds from a
// player. Made by CreateCentralSchema and UpgradeCentralSchema, inside the caller's transaction;
// each step is skipped when its table or column is there already.
bool EnsureCentralUserTables(PgConnection& db, QString* error);

// Whether the server has what this version needs of it (the user and audit tables).
bool CentralUserTablesExist(PgConnection& db, bool* exist, QString* error);

// What --central-init took in of the local users.
struct CentralUserImport {
    int added = 0;
    int skipped = 0; // the server had a live user of the same name
};

// Copies the local database's users (tb_User, when there is one) to the server, each one whose
// name no live user there has; on a server with no users yet they keep their row ids. Inside
// the caller's transaction. The hashes go to the server only, never to a log.
bool ImportLocalUsers(PgConnection& db, Database& local, CentralUserImport* counts, QString* error);
