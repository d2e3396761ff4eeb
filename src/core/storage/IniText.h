#pragma once

#include <QByteArray>
#include <QString>

// Sets one key in the text of an INI file and returns the new text. Lines are found as
// QSettings reads them, also in a damaged file. The key's assignment is replaced in place (a
// trailing comment stays), or added after the last line of its section, or a new section is
// appended; everything else stays byte for byte (comments, order, line ends). The value is
// escaped so that QSettings reads it back unchanged.
QByteArray IniSetValue(const QByteArray& text, const QString& section, const QString& ident,
                       const QString& value);

// The value as it goes after "ident=" (UTF-8).
QByteArray IniEscapeValue(const QString& value);
