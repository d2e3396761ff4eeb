#pragma once

#include <QString>

#include <functional>

// Opening music without letting the file hold the program. A FIFO, device, socket or folder
// under a music name would block the first open or read (a FIFO until somebody writes to it) or
// never end (a device), so only regular files are read; and every read of music runs on a
// thread of its own with a time limit, so that a file on a hung network mount stops only that
// thread.

// How long the program waits for a music file to be read before it gives up on it.
inline constexpr int kMusicReadLimitMs = 3000;

// Why `path` is not read as music because it is no regular file, told from its metadata
// (links followed) without opening it; empty when it is one or does not exist.
QString NotRegularFileRefusal(const QString& path);

// Opens a regular file for reading without blocking on what it turns out to be: opened
// non-blocking, its type checked on the open descriptor, then switched back to blocking reads.
// The descriptor, or -1 with *error (when given) set.
int OpenRegularFile(const QString& path, QString* error);

// Runs `work` on a thread of its own and waits at most `limitMs` for it: true when it finished
// in time. Otherwise false with *error naming the file: the thread goes on alone and calls
// `abandoned` once `work` returns (to free what it made). While such a read of `path` still
// hangs, a new one is refused at once instead of waiting again.
bool RunWithTimeLimit(const QString& path, const std::function<void()>& work,
                      const std::function<void()>& abandoned, int limitMs, QString* error);
