#pragma once

#include <QString>
#include <QStringList>

// Takes the read and write bits of group and others away from the files that give away the
// data when other users can read them: the database `databasePath` with its -wal, -shm and
// -journal files, and the settings file `settingsPath` when it holds [Database] DbKey. Other
// files keep their modes. Returns the files changed.
QStringList ProtectKeyFiles(const QString& databasePath, const QString& settingsPath);
