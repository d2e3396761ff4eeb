#include "core/storage/IniHelper.h"

#include "core/storage/DataFolder.h"
#include "core/storage/FileSafety.h"
#include "core/storage/IniText.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStringList>

namespace {

enum class Lookup { Found, Missing, Error };

QString settingsKey(const QString& section, const QString& ident) {
    return section + QLatin1Char('/') + ident;
}

// Reads one key's raw text. A missing file is a missing key, not an error.
Lookup readValue(const QString& section, const QString& ident, const QString& fileName,
                 QString* text) {
    const QString path = ResolveIniFileName(fileName);
    if (!QFileInfo::exists(path))
        return Lookup::Missing;
    QSettings settings(path, QSettings::IniFormat);
    // A format error still leaves every well-formed line readable, as the platform's INI
    // readers do; only a file that cannot be read at all is an error.
    if (settings.status() == QSettings::AccessError)
        return Lookup::Error;
    // QSettings parses sections on demand and misses a section when another one named like it
    // plus "/..." (for example [Main/x]) exists; listing the section's keys parses them all.
    settings.beginGroup(section);
    settings.childKeys();
    settings.endGroup();
    const QVariant value = settings.value(settingsKey(section, ident));
    if (!value.isValid())
        return Lookup::Missing;
    // An unquoted comma makes QSettings split the value; the caller wants the line's text.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        *text = value.toStringList().join(QStringLiteral(", "));
    else
        *text = value.toString();
    return Lookup::Found;
}

// A refused write is told once per file: the volume is saved at every change, and the same
// link would otherwise be reported again and again.
void reportRefusal(const QString& path, const QString& message) {
    static QSet<QString> told;
    if (!told.contains(path)) {
        told.insert(path);
        ReportDataNotice(message);
    }
}

} // namespace

QString ResolveIniFileName(const QString& AFileName) {
    if (AFileName == kConfigFileName)
        return DataFolder() + QStringLiteral("/Config.ini");
    return AFileName;
}

QString IniReadString(const QString& ASection, const QString& AIdent, const QString& ADefault,
                      const QString& AFileName) {
    QString text;
    switch (readValue(ASection, AIdent, AFileName, &text)) {
    case Lookup::Found:
        return text;
    case Lookup::Missing:
        return ADefault;
    case Lookup::Error:
        break;
    }
    return {};
}

bool IniReadBool(const QString& ASection, const QString& AIdent, bool ADefault,
                 const QString& AFileName) {
    QString text;
    switch (readValue(ASection, AIdent, AFileName, &text)) {
    case Lookup::Found: {
        bool ok = false;
        const int number = text.trimmed().toInt(&ok);
        return ok ? number != 0 : ADefault;
    }
    case Lookup::Missing:
        return ADefault;
    case Lookup::Error:
        break;
    }
    return false;
}

QTime IniReadTime(const QString& ASection, const QString& AIdent, const QTime& ADefault,
                  const QString& AFileName) {
    QString text;
    switch (readValue(ASection, AIdent, AFileName, &text)) {
    case Lookup::Found: {
        text = text.trimmed();
        if (text.isEmpty())
            return ADefault;
        // "H" and "m" also take two digits, so "07:05:00" and "7:05:00" both convert.
        const QTime time = QTime::fromString(text, QStringLiteral("H:m:s"));
        return time.isValid() ? time : ADefault;
    }
    case Lookup::Missing:
        return ADefault;
    case Lookup::Error:
        break;
    }
    return QTime(0, 0, 0);
}

bool IniWriteString(const QString& ASection, const QString& AIdent, const QString& AValue,
                    const QString& AFileName) {
    const QString path = ResolveIniFileName(AFileName);
    // A link that may not be followed is refused before anything behind it is read.
    const QString refusal = LinkRefusal(path);
    if (!refusal.isEmpty()) {
        reportRefusal(path, refusal);
        return false;
    }
    const QFileInfo target(path);
    QByteArray text;
    if (target.exists()) {
        // Only a regular file is read (a pipe planted here would block the read).
        if (!target.isFile())
            return false;
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly))
            return false;
        text = old.readAll();
        if (old.error() != QFileDevice::NoError)
            return false;
    }
    const FileWriteResult written =
        WriteFileSafely(path, IniSetValue(text, ASection, AIdent, AValue));
    if (written.outcome == FileWriteResult::Refused)
        reportRefusal(path, written.message);
    return written.ok();
}
