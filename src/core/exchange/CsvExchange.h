#pragma once

#include "core/exchange/ImportRows.h"

#include <QByteArray>
#include <QStringList>

// Plans, holidays and day rules in one CSV file a spreadsheet opens: UTF-8 with a byte order
// mark, a header of the lists' captions, and a first column saying what each row is (计划,
// 节假日, 规则). Values are the texts the lists show and the database stores.

// The header captions, in file order.
QStringList CsvCaptions();

// The whole file for the stored rows.
QByteArray ExportCsv(const StoredRows& rows);

// The rows of a file against what is stored: a plan is there when a plan of its kind has its
// name, a holiday or a rule when one has its name. A broken row is noted with its line and not
// proposed.
ImportProposal ProposeCsvRows(const QByteArray& data, const StoredRows& stored);
