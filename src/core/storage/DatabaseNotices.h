#pragma once

class Database;
class QObject;

// Shows a database's notices and failed write batches the way the data files' other events
// are shown (ReportDataNotice, ShowDbFailure), on the thread that raised them, for as long as
// `context` lives (the database itself when null).
void ShowDatabaseNotices(Database& db, QObject* context = nullptr);
