#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Comma-separated text as RFC 4180 has it: a field with a comma, a quote or a line break is
// quoted, a quote inside doubled; records end with CR LF.

// One record, without its line end.
QString CsvRecord(const QStringList& fields);

struct CsvRow {
    int line = 0; // the line the record starts on, from 1
    QStringList fields;
    // Why the record is broken (a quote left open, text after a closing quote); empty when whole.
    QString error;
};

// The records of a text (a leading byte order mark is dropped); blank lines are left out.
QList<CsvRow> ParseCsv(const QString& text);
