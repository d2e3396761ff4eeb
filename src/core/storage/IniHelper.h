#pragma once

#include <QList>
#include <QString>
#include <QTime>

#include <memory>
#include <utility>

class QSettings;

// Key access to the settings file, underneath Settings (which alone knows the program's keys).
// Every call opens the file, does its read or write and lets it go, so a hand edit is seen by
// the next read. The single-key functions show nothing: each returns its error result
// instead, except a write refused because the file is a link to somewhere the program does
// not write (told once per file through ReportDataNotice).

// The settings file as every caller names it; it resolves to DataFolder() + "/Config.ini".
inline const QString kConfigFileName = QStringLiteral("Data\\Config.ini");
// The one section the program uses.
inline const QString kMainSection = QStringLiteral("Main");

// The file a settings function works on: kConfigFileName resolves to the data folder, any
// other name is used unchanged.
QString ResolveIniFileName(const QString& AFileName);

// The key's text; ADefault when the file or key is missing; an empty text on any error.
QString IniReadString(const QString& ASection, const QString& AIdent, const QString& ADefault,
                      const QString& AFileName);

// The key read as a whole number, non-zero being true ("-1" and "1" are true); ADefault when
// the key is missing or not a whole number ("True" gives ADefault); false on any error.
bool IniReadBool(const QString& ASection, const QString& AIdent, bool ADefault,
                 const QString& AFileName);

// The key as a time of day "HH:mm:ss" (hours may have one digit: "7:05:00"); ADefault when
// the key is missing, empty or not a time; 00:00:00 on any error.
QTime IniReadTime(const QString& ASection, const QString& AIdent, const QTime& ADefault,
                  const QString& AFileName);

// One read of a settings file for many keys: the file is parsed once, and each key is looked
// up in what was read then, with the results of the functions above.
class IniSnapshot {
public:
    explicit IniSnapshot(const QString& AFileName);
    ~IniSnapshot();
    IniSnapshot(const IniSnapshot&) = delete;
    IniSnapshot& operator=(const IniSnapshot&) = delete;

    QString readString(const QString& ASection, const QString& AIdent,
                       const QString& ADefault) const;
    bool readBool(const QString& ASection, const QString& AIdent, bool ADefault) const;
    QTime readTime(const QString& ASection, const QString& AIdent, const QTime& ADefault) const;

private:
    enum class Lookup { Found, Missing, Error };
    Lookup lookup(const QString& section, const QString& ident, QString* text) const;

    std::unique_ptr<QSettings> m_settings; // none when the file is missing or unreadable
    bool m_unreadable = false;
};

// Writes the key, replacing the file atomically: on failure (missing or read-only folder,
// read-only file, disk full, a link that may not be followed) it returns false and the old
// file stays whole. A new file is readable by its owner only; an existing one keeps its mode.
bool IniWriteString(const QString& ASection, const QString& AIdent, const QString& AValue,
                    const QString& AFileName);

// Writes several keys of one section in one replacement of the file, in the given order (a
// missing key is added after the ones before it): all are written or none. On failure
// `AError` (when given) says why, in Chinese, naming the file; nothing is reported here, the
// caller shows it.
bool IniWriteStrings(const QString& ASection, const QList<std::pair<QString, QString>>& AValues,
                     const QString& AFileName, QString* AError);
