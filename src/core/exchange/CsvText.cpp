/*
 * Writes and reads comma-separated records. CsvRecord quotes a field only when it must. ParseCsv
 * steps through the text one character at a time, tracking whether it is inside quotes or just
 * after a closing quote. It keeps the line each record starts on and an error for a broken record,
 * instead of failing the whole text.
 */
#include "core/exchange/CsvText.h"

namespace {

bool needsQuotes(const QString& field) {
    for (const QChar c : field) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\r') ||
            c == QLatin1Char('\n'))
            return true;
    }
    return false;
}

} // namespace

QString CsvRecord(const QStringList& fields) {
    QStringList out;
    out.reserve(fields.size());
    for (const QString& field : fields) {
        if (!needsQuotes(field)) {
            out << field;
            continue;
        }
        QString quoted = field;
        // Example: the field a"b,c is written as "a""b,c".
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        out << QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return out.join(QLatin1Char(','));
}

QList<CsvRow> ParseCsv(const QString& input) {
    const QString text = input.startsWith(QChar(0xFEFF)) ? input.mid(1) : input;
    QList<CsvRow> rows;
    CsvRow row;
    QString field;
    int line = 1;
    row.line = line;
    bool quoted = false;     // inside a quoted field
    bool afterQuote = false; // a quoted field has closed; only a separator may follow
    bool any = false;        // the record has a character
    const auto endField = [&] {
        row.fields << field;
        field.clear();
        afterQuote = false;
    };
    const auto endRecord = [&] {
        endField();
        if (any || !row.error.isEmpty())
            rows << row;
        row = CsvRow();
        row.line = line;
        any = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote is one literal quote; a single quote closes the
                // field.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                    afterQuote = true;
                }
            } else {
                // Only LF counts a line here, so a CR LF break inside quotes counts once.
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        // Outside quotes, CR, LF and CR LF each end a record, and the line is counted first so the
        // next record starts on the new line.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            ++line;
            endRecord();
            continue;
        }
        any = true;
        if (c == QLatin1Char(',')) {
            endField();
        } else if (afterQuote) {
            if (row.error.isEmpty())
                row.error = QStringLiteral("引号后面多了字符");
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
        } else {
            field += c;
        }
    }
    if (quoted)
        row.error = QStringLiteral("引号没有结束");
    // Ends a last record that has no line break after it; a text ending in a line break adds
    // nothing.
    if (any || quoted || !field.isEmpty())
        endRecord();
    return rows;
}
