#pragma once

#include <QByteArray>
#include <QString>

// Sets one key in the text of an INI file and returns the new text. Every other line stays
// byte for byte (comments, order, line ends); the key's line is replaced in place, or added
// at the end of its section, or a new section is appended. The value is escaped so that
// QSettings reads it back unchanged.
QByteArray IniSetValue(const QByteArray& text, const QString& section, const QString& ident,
                       const QString& value);

// The value as it goes after "ident=" (UTF-8).
QByteArray IniEscapeValue(const QString& value);
