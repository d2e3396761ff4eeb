#pragma once

#include <QString>
#include <QtGlobal>

// The true playing length of an MPEG audio file in milliseconds, found by reading every frame
// (libmpg123 scan): right also for VBR files without a Xing header and for truncated files,
// where header-based estimates are far off. Returns -1 and sets *error (when given) to a
// user-readable reason for a file that is missing, empty, unreadable or holds no MPEG audio.
// Only regular files are read (see MusicFile.h), and the read runs on a thread of its own: a
// file that takes longer than kMusicReadLimitMs is given up. Safe to call from any thread.
qint64 MusicLengthMs(const QString& path, QString* error);

// The same, read on the calling thread with no time limit (for threads that may wait).
qint64 ScanMusicLengthMs(const QString& path, QString* error);
