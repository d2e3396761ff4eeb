#pragma once

#include "core/exchange/ImportRows.h"
#include "core/model/AuditTrail.h"

class Database;

class Reporter;
struct PlanLists;

// What writing an import came to.
struct ImportWritten {
    int added = 0;
    // Rows not written and why (a name taken meanwhile, a check the operator's change failed).
    QStringList skipped;
    // Set when the database refused: then nothing of the import was written.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Writes the rows that are neither 不导入 nor stored already, in one transaction, with the
// checks and statements the editors use, each added row with its audit row in the actor's name;
// then reads the lists it changed again (when `lists` is given). On a database failure
// everything is rolled back. On a player of a central schedule (ActiveCentralSchedule) the rows
// go to the central server instead, in one change that it takes whole or not at all; a refusal
// there leaves `error` with the plain text and nothing written. Failures of the audit rows and
// of the reload are shown through the reporter.
ImportWritten WriteImportRows(Database& db, Reporter& reporter, const QList<ImportRow>& rows,
                              PlanLists* lists, const Actor& actor);
