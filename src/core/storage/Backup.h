#pragma once

#include "core/storage/DbResult.h"

#include <QString>

class Database;

// Copies of the keyed data database, for "备份" and "恢复" and their command-line forms.

// Writes a consistent copy of the data database to `target`, keyed as the database is, while
// the program may be writing: the copy is taken in one read of the whole file and checked
// before it replaces a file at `target`. Fails with a message when the database cannot be read
// or the copy cannot be written.
DbResult BackupDatabase(Database& db, const QString& target);

// Whether `file` is a database of this program that opens with the key of `db` and is whole (its
// plans, holidays and run log are there); a failure says why.
DbResult CheckBackupFile(const Database& db, const QString& file);

// Replaces the file of `db` with `file` after CheckBackupFile (closing its connections): the old
// file stays whole when anything fails. The caller makes sure that no program uses the database
// meanwhile.
DbResult RestoreDatabase(Database& db, const QString& file);
