#include "core/storage/IniHelper.h"

#include "core/storage/DataFolder.h"
#include "core/storage/FileSafety.h"
#include "core/storage/IniText.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QStringList>

#include <mutex>

namespace {

QString settingsKey(const QString& section, const QString& ident) {
    return section + QLatin1Char('/') + ident;
}

// A refused write is told once per file: the volume is saved at every change, and the same
// link would otherwise be reported again and again.
void reportRefusal(const QString& path, const QString& message) {
    static std::mutex toldMutex;
    static QSet<QString> told;
    {
        const std::lock_guard lock(toldMutex);
        if (told.contains(path))
            return;
        told.insert(path);
    }
    ReportDataNotice(message);
}

} // namespace

QString ResolveIniFileName(const QString& AFileName) {
    if (AFileName == kConfigFileName)
        return DataFolder() + QStringLiteral("/Config.ini");
    return AFileName;
}

IniSnapshot::IniSnapshot(const QString& AFileName) {
    const QString path = ResolveIniFileName(AFileName);
    // A missing file is a missing key, not an error.
    if (!QFileInfo::exists(path))
        return;
    m_settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
    // A format error still leaves every well-formed line readable, as the platform's INI
    // readers do; only a file that cannot be read at all is an error.
    if (m_settings->status() == QSettings::AccessError) {
        m_settings.reset();
        m_unreadable = true;
    }
}

IniSnapshot::~IniSnapshot() = default;

// Reads one key's raw text.
IniSnapshot::Lookup IniSnapshot::lookup(const QString& section, const QString& ident,
                                        QString* text) const {
    if (m_unreadable)
        return Lookup::Error;
    if (!m_settings)
        return Lookup::Missing;
    // QSettings parses sections on demand and misses a section when another one named like it
    // plus "/..." (for example [Main/x]) exists; listing the section's keys parses them all.
    m_settings->beginGroup(section);
    m_settings->childKeys();
    m_settings->endGroup();
    const QVariant value = m_settings->value(settingsKey(section, ident));
    if (!value.isValid())
        return Lookup::Missing;
    // An unquoted comma makes QSettings split the value; the caller wants the line's text.
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        *text = value.toStringList().join(QStringLiteral(", "));
    else
        *text = value.toString();
    return Lookup::Found;
}

QString IniSnapshot::readString(const QString& ASection, const QString& AIdent,
                                const QString& ADefault) const {
    QString text;
    switch (lookup(ASection, AIdent, &text)) {
    case Lookup::Found:
        return text;
    case Lookup::Missing:
        return ADefault;
    case Lookup::Error:
        break;
    }
    return {};
}

bool IniSnapshot::readBool(const QString& ASection, const QString& AIdent, bool ADefault) const {
    QString text;
    switch (lookup(ASection, AIdent, &text)) {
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

QTime IniSnapshot::readTime(const QString& ASection, const QString& AIdent,
                            const QTime& ADefault) const {
    QString text;
    switch (lookup(ASection, AIdent, &text)) {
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

QString IniReadString(const QString& ASection, const QString& AIdent, const QString& ADefault,
                      const QString& AFileName) {
    return IniSnapshot(AFileName).readString(ASection, AIdent, ADefault);
}

bool IniReadBool(const QString& ASection, const QString& AIdent, bool ADefault,
                 const QString& AFileName) {
    return IniSnapshot(AFileName).readBool(ASection, AIdent, ADefault);
}

QTime IniReadTime(const QString& ASection, const QString& AIdent, const QTime& ADefault,
                  const QString& AFileName) {
    return IniSnapshot(AFileName).readTime(ASection, AIdent, ADefault);
}

namespace {

// Sets the keys in the file's text and replaces the file once. A refusal or failure has its
// reason in the result's message.
FileWriteResult writeValues(const QString& path, const QString& section,
                            const QList<std::pair<QString, QString>>& values) {
    FileWriteResult result;
    // A link that may not be followed is refused before anything behind it is read.
    result.message = LinkRefusal(path);
    if (!result.message.isEmpty()) {
        result.outcome = FileWriteResult::Refused;
        return result;
    }
    const QFileInfo target(path);
    QByteArray text;
    if (target.exists()) {
        // Only a regular file is read (a pipe planted here would block the read).
        if (!target.isFile()) {
            result.message =
                QStringLiteral("无法写入“%1”：它不是普通文件。").arg(DisplayPath(path));
            return result;
        }
        QFile old(path);
        if (old.open(QIODevice::ReadOnly))
            text = old.readAll();
        if (old.error() != QFileDevice::NoError) {
            result.message =
                QStringLiteral("无法读取“%1”：%2").arg(DisplayPath(path), old.errorString());
            return result;
        }
    }
    for (const auto& [ident, value] : values)
        text = IniSetValue(text, section, ident, value);
    return WriteFileSafely(path, text);
}

} // namespace

bool IniWriteString(const QString& ASection, const QString& AIdent, const QString& AValue,
                    const QString& AFileName) {
    const QString path = ResolveIniFileName(AFileName);
    const FileWriteResult written = writeValues(path, ASection, {{AIdent, AValue}});
    if (written.outcome == FileWriteResult::Refused)
        reportRefusal(path, written.message);
    return written.ok();
}

bool IniWriteStrings(const QString& ASection, const QList<std::pair<QString, QString>>& AValues,
                     const QString& AFileName, QString* AError) {
    const FileWriteResult written = writeValues(ResolveIniFileName(AFileName), ASection, AValues);
    if (AError)
        *AError = written.message;
    return written.ok();
}
