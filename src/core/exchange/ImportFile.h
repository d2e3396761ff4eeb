#pragma once

#include "core/exchange/ImportRows.h"

class Database;

#include <QString>

// The file sides of import and export, shared by the window and the command line.

// Whether a file is read as a calendar (.ics, or text that begins as one) rather than as CSV.
bool IsCalendarFile(const QString& path, const QByteArray& data);

// Reads an import file (.ics or .csv) and proposes its rows against what is stored; nothing is
// written. A file that cannot be read or used has `error` set.
ImportProposal ProposeImportFile(Database& db, const QString& path);

// Writes the stored plans, holidays and rules to `path` as CSV (see CsvExchange). A symbolic
// link is followed only as FileSafety allows. Empty when written, else why not.
QString ExportCsvFile(Database& db, const QString& path);
