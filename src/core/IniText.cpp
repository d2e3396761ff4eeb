/*
 * Edits one key in the raw bytes of an INI file. The text is split into lines that keep their own
 * line ends, and the wanted section's lines are scanned for assignments of the key. Each such line
 * gets the new assignment; if there is none, the assignment goes after the section's last
 * non-blank line, or a new section is appended. IniEscapeValue decides the value's form: plain
 * values stay as UTF-8 and all others are quoted.
 */
#include "IniText.h"

#include <QList>

namespace {

// Keeping the end apart from the body lets a rewritten line keep its own "\r\n" or "\n", and lets
// a last line without one stay without one.
struct Line {
    QByteArray body; // without its line end
    QByteArray end;  // "\n", "\r\n" or empty for a last line without one
};

// Joining each body with its end gives the input back byte for byte. For example, "a\r\nb" gives
// {"a","\r\n"} and {"b",""}, and a text that ends in a newline yields no empty trailing line.
QList<Line> splitLines(const QByteArray& text) {
    QList<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype nl = text.indexOf('\n', start);
        if (nl < 0) {
            lines.append({text.mid(start), QByteArray()});
            break;
        }
        // The nl > start test keeps a line that starts with its own "\n" from reading the byte
        // before it.
        const bool crlf = nl > start && text.at(nl - 1) == '\r';
        lines.append({text.mid(start, nl - start - (crlf ? 1 : 0)),
                      crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n")});
        start = nl + 1;
    }
    return lines;
}

// The section a header line opens, or a null array when the line is no header.
QByteArray headerName(const QByteArray& body) {
    const QByteArray t = body.trimmed();
    if (!t.startsWith('['))
        return {};
    const qsizetype close = t.indexOf(']');
    if (close < 0)
        return {};
    const QByteArray name = t.mid(1, close - 1).trimmed();
    // An empty header such as "[]" still gives a non-null name, so it counts as a header and
    // closes the section before it.
    return name.isNull() ? QByteArray("") : name;
}

// Whether the line assigns the key (blanks around the key are allowed, as QSettings reads).
bool assigns(const QByteArray& body, const QByteArray& ident) {
    const qsizetype eq = body.indexOf('=');
    // Only the text before the first '=' is compared, and eq > 0 rejects a line that starts with
    // '='. So "key = x" assigns key, while "keyx=1" does not.
    return eq > 0 && body.left(eq).trimmed() == ident;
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
    // A leading '@' is written twice, so "@x" becomes "@@x" inside the quotes.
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
    const QByteArray sectionName = section.toUtf8();
    const QByteArray key = ident.toUtf8();
    // The new line is always written as key=value with no blanks, even where the old line had
    // blanks around '='.
    const QByteArray assignment = key + '=' + IniEscapeValue(value);
    QList<Line> lines = splitLines(text);
    // New lines use "\r\n" when the text holds any, and "\n" otherwise.
    const QByteArray eol = text.contains("\r\n") ? QByteArrayLiteral("\r\n") : "\n";

    bool inSection = false, replaced = false;
    qsizetype lastSectionLine = -1; // last non-blank line of the (last) wanted section
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray header = headerName(lines[i].body);
        if (!header.isNull()) {
            // A section may appear more than once. Each matching header switches inSection on
            // again, so the key is replaced in every copy, and an insertion goes after the last
            // copy.
            inSection = header == sectionName;
            if (inSection)
                lastSectionLine = i;
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].body.trimmed().isEmpty())
            lastSectionLine = i;
        // Every assignment of the key changes, so no reader can see a stale duplicate.
        if (assigns(lines[i].body, key)) {
            lines[i].body = assignment;
            replaced = true;
        }
    }
    if (!replaced) {
        if (lastSectionLine >= 0) {
            // If the section's last line has no line end, it gets one, so the added assignment
            // starts on a line of its own.
            if (lines[lastSectionLine].end.isEmpty())
                lines[lastSectionLine].end = eol;
            lines.insert(lastSectionLine + 1, {assignment, eol});
        } else {
            if (!lines.isEmpty()) {
                if (lines.last().end.isEmpty())
                    lines.last().end = eol;
                // A blank line is put before a new section unless the text already ends in one. On
                // empty text, the header becomes the first line.
                if (!lines.last().body.trimmed().isEmpty())
                    lines.append({QByteArray(), eol});
            }
            lines.append({'[' + sectionName + ']', eol});
            lines.append({assignment, eol});
        }
    }
    QByteArray result;
    result.reserve(text.size() + assignment.size() + sectionName.size() + 8);
    for (const Line& line : lines)
        result += line.body + line.end;
    return result;
}
