/*
 * Joins files to the import and export code. ProposeImportFile opens and size-checks a file, loads
 * what is stored, reads the file as a calendar or as CSV according to IsCalendarFile, and returns
 * the proposal with the stored rows attached. ExportCsvFile loads the stored rows and writes them
 * as CSV.
 */
#include "core/exchange/ImportFile.h"

#include "core/storage/Database.h"

#include "core/exchange/CalendarFile.h"
#include "core/exchange/CsvExchange.h"
#include "core/storage/FileSafety.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A calendar of a year is a few kilobytes; a file past this is not one to read whole.
constexpr qint64 kMaxImportBytes = 16 * 1024 * 1024;

} // namespace

bool IsCalendarFile(const QString& path, const QByteArray& data) {
    if (QFileInfo(path).suffix().compare(QStringLiteral("ics"), Qt::CaseInsensitive) == 0)
        return true;
    // Without the .ics suffix the first 64 bytes decide, compared in upper case, with or without a
    // UTF-8 byte order mark before them.
    const QByteArray head = data.left(64).trimmed();
    return head.toUpper().startsWith("BEGIN:VCALENDAR") ||
           head.toUpper().startsWith("\xEF\xBB\xBF"
                                     "BEGIN:VCALENDAR");
}

ImportProposal ProposeImportFile(Database& db, const QString& path) {
    ImportProposal out;
    const QString shown = DisplayPath(path);
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        out.error = QStringLiteral("无法读取文件: %1").arg(shown);
        return out;
    }
    // The size is checked before readAll, so an oversized file is never read into memory.
    if (file.size() > kMaxImportBytes) {
        out.error = QStringLiteral("文件太大，不是可导入的文件: %1").arg(shown);
        return out;
    }
    const QByteArray data = file.readAll();
    StoredRows stored;
    QString error;
    if (!LoadStoredRows(db, &stored, &error)) {
        out.error = error;
        return out;
    }
    out = IsCalendarFile(path, data) ? ProposeCalendarRows(ReadCalendarEvents(data), stored)
                                     : ProposeCsvRows(data, stored);
    // Set after the assignment above, because that assignment replaces the whole proposal.
    out.stored = std::move(stored);
    return out;
}

QString ExportCsvFile(Database& db, const QString& path) {
    StoredRows stored;
    QString error;
    if (!LoadStoredRows(db, &stored, &error))
        return error;
    const FileWriteResult written = WriteFileSafely(path, ExportCsv(stored), {0644, true});
    return written.ok() ? QString() : written.message;
}
