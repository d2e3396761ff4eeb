#include "core/storage/IniText.h"

#include <QList>

namespace {

// One line as QSettings' INI reader sees it: a quoted part or an escaped line end joins
// physical lines, a ';' outside quotes ends the line (the rest is a comment), comment lines
// and blank lines are skipped.
struct LogicalLine {
    qsizetype start = 0, end = 0; // [start, end) in the text; end is at a line end, ';' or EOF
    qsizetype equals = -1;        // the first '=' outside quotes
    bool open = false;            // reaches the end of the text inside quotes or an escape,
                                  // so that text appended to the file would join it
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Splits the text exactly as QSettings' reader does, so that an edit lands where QSettings
// will find it, also in a damaged file.
QList<LogicalLine> lexLines(const QByteArray& d) {
    QList<LogicalLine> lines;
    const qsizetype n = d.size();
    qsizetype pos = d.startsWith("\xef\xbb\xbf") ? 3 : 0; // QSettings skips a UTF-8 BOM
    for (;;) {
        qsizetype start = pos;
        while (start < n && isBlank(d.at(start)))
            ++start;
        qsizetype i = start, equals = -1, escapeEnd = -1;
        bool inQuotes = false;
        while (i < n) {
            const char ch = d.at(i++);
            if (ch == '=') {
                if (!inQuotes && equals == -1)
                    equals = i - 1;
            } else if (ch == '\n' || ch == '\r') {
                if (i == start + 1) {
                    ++start;
                } else if (!inQuotes) {
                    --i;
                    break;
                }
            } else if (ch == '\\') {
                if (i < n) {
                    const char escaped = d.at(i++);
                    if (i < n) {
                        const char next = d.at(i);
                        if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                            ++i;
                    }
                }
                escapeEnd = i;
            } else if (ch == '"') {
                inQuotes = !inQuotes;
            } else if (ch == ';') {
                if (i == start + 1) {
                    while (i < n && d.at(i) != '\n' && d.at(i) != '\r')
                        ++i;
                    start = i;
                } else if (!inQuotes) {
                    --i;
                    break;
                }
            }
        }
        pos = i;
        if (i <= start)
            break;
        lines.append({start, i, equals, i == n && (inQuotes || escapeEnd == n)});
    }
    return lines;
}

bool isHeader(const QByteArray& d, const LogicalLine& l) {
    return d.at(l.start) == '[';
}

// The bytes between '[' and ']' of a header line (to the line's end when ']' is missing).
QByteArray rawSectionName(const QByteArray& d, const LogicalLine& l) {
    const qsizetype close = d.indexOf(']', l.start);
    const qsizetype stop = (close < 0 || close >= l.end) ? l.end : close;
    return d.mid(l.start + 1, stop - l.start - 1);
}

QByteArray keyOf(const QByteArray& d, const LogicalLine& l) {
    qsizetype keyEnd = l.equals;
    while (keyEnd > l.start && (d.at(keyEnd - 1) == ' ' || d.at(keyEnd - 1) == '\t'))
        --keyEnd;
    return d.mid(l.start, keyEnd - l.start);
}

// Just past the physical line on which the logical line ends (its comment and line end).
qsizetype pastPhysicalLine(const QByteArray& d, qsizetype p) {
    const qsizetype n = d.size();
    while (p < n && d.at(p) != '\n' && d.at(p) != '\r')
        ++p;
    if (p < n && d.at(p) == '\r' && p + 1 < n && d.at(p + 1) == '\n')
        return p + 2;
    return p < n ? p + 1 : n;
}

bool plainValue(const QString& value) {
    if (value.isEmpty())
        return true;
    if (value.front().isSpace() || value.back().isSpace() || value.front() == QLatin1Char('@'))
        return false;
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c == QLatin1Char('"') || c == QLatin1Char(';') ||
            c == QLatin1Char(',') || c == QLatin1Char('=') || c == QLatin1Char('\\'))
            return false;
    }
    return true;
}

} // namespace

QByteArray IniEscapeValue(const QString& value) {
    if (plainValue(value))
        return value.toUtf8();
    // Quoted: commas, semicolons and blanks stay literal; QSettings reads "@@" as "@".
    QString quoted;
    if (value.startsWith(QLatin1Char('@')))
        quoted += QLatin1Char('@');
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            quoted += QStringLiteral("\\\\");
            break;
        case '"':
            quoted += QStringLiteral("\\\"");
            break;
        case '\n':
            quoted += QStringLiteral("\\n");
            break;
        case '\r':
            quoted += QStringLiteral("\\r");
            break;
        case '\t':
            quoted += QStringLiteral("\\t");
            break;
        default:
            quoted += c;
        }
    }
    return '"' + quoted.toUtf8() + '"';
}

QByteArray IniSetValue(const QByteArray& text, const QString& section, const QString& ident,
                       const QString& value) {
    const QByteArray wanted = section.toUtf8();
    const QByteArray key = ident.toUtf8();
    const QByteArray eol = text.contains("\r\n") ? QByteArrayLiteral("\r\n") : "\n";
    const QByteArray assignment = key + '=' + IniEscapeValue(value);
    const QList<LogicalLine> lines = lexLines(text);

    // Every assignment of the key in the section is replaced (QSettings merges repeated
    // sections and keeps the last value; no stale duplicate may win).
    QList<qsizetype> matches;
    qsizetype lastInSection = -1; // last logical line of the (last) wanted section
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LogicalLine& l = lines[i];
        if (isHeader(text, l)) {
            inSection = rawSectionName(text, l).trimmed() == wanted;
            if (inSection)
                lastInSection = i;
            continue;
        }
        if (!inSection)
            continue;
        lastInSection = i;
        if (l.equals >= 0 && keyOf(text, l) == key)
            matches.append(i);
    }

    QByteArray result = text;
    if (!matches.isEmpty()) {
        for (qsizetype m = matches.size() - 1; m >= 0; --m) {
            const LogicalLine& l = lines[matches[m]];
            // Blanks before a trailing comment stay.
            qsizetype end = l.end;
            while (end > l.start && (text.at(end - 1) == ' ' || text.at(end - 1) == '\t'))
                --end;
            result.replace(l.start, end - l.start, assignment);
        }
        return result;
    }

    if (lastInSection >= 0) {
        const LogicalLine& last = lines[lastInSection];
        if (!last.open) {
            const qsizetype at = pastPhysicalLine(text, last.end);
            const bool endsLine = at > 0 && (text.at(at - 1) == '\n' || text.at(at - 1) == '\r');
            result.insert(at, (endsLine ? QByteArray() : eol) + assignment + eol);
            return result;
        }
        if (!isHeader(text, last)) {
            // The section's last line runs to the end of the text: go in before it.
            result.insert(last.start, assignment + eol);
            return result;
        }
    }

    // A new section at the end; when the text ends inside an open line, before that line,
    // then the line's own section is opened again so that it stays where it was.
    if (!lines.isEmpty() && lines.last().open) {
        QByteArray reopen = "[General]"; // QSettings' name for the keys before any section
        for (qsizetype i = lines.size() - 1; i >= 0; --i) {
            if (isHeader(text, lines[i])) {
                reopen = '[' + rawSectionName(text, lines[i]) + ']';
                break;
            }
        }
        if (isHeader(text, lines.last()))
            reopen.clear(); // the open line is itself a header and opens its own section
        result.insert(lines.last().start, '[' + wanted + ']' + eol + assignment + eol +
                                              (reopen.isEmpty() ? QByteArray() : reopen + eol));
        return result;
    }
    if (!result.isEmpty()) {
        if (!result.endsWith('\n') && !result.endsWith('\r'))
            result += eol;
        if (!result.endsWith(eol + eol))
            result += eol; // one blank line before the new section
    }
    result += '[' + wanted + ']' + eol + assignment + eol;
    return result;
}
