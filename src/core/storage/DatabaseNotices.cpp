/*
 * Routes a Database's notice and batchFailed signals to the shared reporting functions, connected
 * directly so that each handler runs on the thread that emitted the signal.
 */
#include "core/storage/DatabaseNotices.h"

#include "core/storage/DataFolder.h"
#include "core/storage/Database.h"

void ShowDatabaseNotices(Database& db, QObject* context) {
    QObject* const owner = context ? context : &db;
    QObject::connect(
        &db, &Database::notice, owner, [](const QString& text) { ReportDataNotice(text); },
        Qt::DirectConnection);
    QObject::connect(
        &db, &Database::batchFailed, owner, [](const DbResult& result) { ShowDbFailure(result); },
        Qt::DirectConnection);
}
