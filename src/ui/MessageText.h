#pragma once

#include <QString>

// Message texts carry stored values (plan names, paths) that may be of any length and hold
// anything, markup included. These helpers give the forms shown on screen; the widgets show
// them as plain text.

// The "\r" line breaks of the program's texts as "\n".
QString BoxText(const QString& text);

// The text cut to its first maxLines lines, each cut to maxChars characters; every cut is
// marked with "…".
QString CutText(const QString& text, int maxChars, int maxLines);

// One line for a list row: line breaks as blanks, cut to maxChars.
QString OneLine(const QString& text, int maxChars);

// A tooltip that shows the text as plain text, wrapped, cut to maxChars.
QString PlainToolTip(const QString& text, int maxChars);

// The text with every line longer than width broken into lines of width characters, so that a
// text view lays out only the lines in sight (one line of a megabyte takes minutes to lay out).
QString HardWrap(const QString& text, int width);
