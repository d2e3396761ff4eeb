#pragma once

#include <QString>

class Database;
class PgConnection;

// The central schedule on the PostgreSQL server:
//   tpm_plan      plans, each for all zones (zones NULL) or for the zones listed;
//   tpm_holiday   holiday periods, for all zones;
//   tpm_day_rule  day rules, for all zones;
//   tpm_player    every player: its zone, its last contact, the revision it has applied, the
//                 highest local run-log row id the server holds from it, and what it reported
//                 with its last contact (what plays, its next plan, its open problems);
//   tpm_run_log   run-log rows, keyed by player and the player's local row id;
//   tpm_user, tpm_audit  the campus's users and audit trail (CentralUserSchema.h).
// Every insert or change of a schedule row stamps it with the next revision (one writer at a
// time, so revisions are committed in their order) and notifies kCentralChannel; a delete only
// marks the row deleted, so that players learn of it.
inline constexpr const char* kCentralChannel = "tpm_schedule";

// Whether the tables are there.
bool CentralSchemaExists(PgConnection& db, bool* exists, QString* error);

// Makes the tables, inside the caller's transaction.
bool CreateCentralSchema(PgConnection& db, QString* error);

// Adds what later versions need to tables made before them; inside the caller's transaction.
bool UpgradeCentralSchema(PgConnection& db, QString* error);

// What --central-init took in from the local database.
struct CentralImport {
    int plans = 0, holidays = 0, rules = 0;
};

// Copies the local database's plans in as plans of `zone`, and its holidays and rules as ones
// of all zones, keeping their row ids; inside the caller's transaction.
bool ImportLocalSchedule(PgConnection& db, Database& local, const QString& zone,
                         CentralImport* counts, QString* error);
