/*
 * Turns stored message text into forms fit for the screen. Every helper first passes the text
 * through BoxText so all line breaks are "\n". Each then cuts, flattens, escapes or hard-wraps it.
 * Every cut is marked by a single U+2026 ellipsis.
 */
#include "ui/MessageText.h"

#include <QStringList>

namespace {

const QChar kEllipsis(0x2026);

} // namespace

QString BoxText(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // "\r\n" is replaced first so it becomes one break. Example: "a\r\nb" gives "a\nb"; in the
    // reverse order it would give "a\n\nb".
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

QString CutText(const QString& text, int maxChars, int maxLines) {
    const QStringList lines = BoxText(text).split(QLatin1Char('\n'));
    QStringList kept;
    for (qsizetype i = 0; i < lines.size() && i < maxLines; ++i) {
        const QString& line = lines.at(i);
        kept << (line.size() > maxChars ? line.left(maxChars) + kEllipsis : line);
    }
    // Example: "a\nb\nc" with maxLines 2 gives "a\nb\n…".
    if (lines.size() > maxLines)
        kept << QString(kEllipsis);
    return kept.join(QLatin1Char('\n'));
}

QString OneLine(const QString& text, int maxChars) {
    QString t = BoxText(text);
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // simplified turns each run of whitespace, tabs included, into one space and trims both ends.
    // So "a \n\n b" becomes "a b".
    t = t.simplified();
    if (t.size() > maxChars)
        t = t.left(maxChars) + kEllipsis;
    return t;
}

QString PlainToolTip(const QString& text, int maxChars) {
    QString t = BoxText(text);
    // The text is cut before escaping, so maxChars counts the text's own characters. The escaped
    // result may be longer.
    if (t.size() > maxChars)
        t = t.left(maxChars) + kEllipsis;
    // Escaped into rich text of our own: markup in the value shows as its characters, and the
    // tooltip wraps instead of running off the screen.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + t.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QString HardWrap(const QString& text, int width) {
    const QStringList lines = BoxText(text).split(QLatin1Char('\n'));
    QStringList out;
    for (const QString& line : lines) {
        if (line.size() <= width) {
            out << line;
            continue;
        }
        // Example: width 120 and a line of 250 characters give lines of 120, 120 and 10. An empty
        // line stays one empty line.
        for (qsizetype at = 0; at < line.size(); at += width)
            out << line.mid(at, width);
    }
    return out.join(QLatin1Char('\n'));
}
