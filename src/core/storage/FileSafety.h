#pragma once

#include <QByteArray>
#include <QString>

// Writing the program's own files so that other users cannot read them and a planted symbolic
// link cannot send a write somewhere else.

// The path as it can be shown in a message: line breaks, tabs and other control characters
// appear as escapes ("\n", "\t", "\x1b") instead of breaking the text.
QString DisplayPath(const QString& path);

// True when the text holds a line break or another control character, which would start a
// new line (and so a new key) in a line-based file.
bool HasControlCharacter(const QString& text);

struct FileWriteOptions {
    // Mode of a file created by the write.
    unsigned mode = 0600;
    // An existing file keeps its mode; otherwise it gets `mode` as well.
    bool keepExistingMode = true;
};

struct FileWriteResult {
    enum Outcome { Written, Refused, Failed };
    Outcome outcome = Failed;
    // Why the file was not written, in Chinese, naming the path; empty when written.
    QString message;
    bool ok() const { return outcome == Written; }
};

// Why a write to `path` would be refused because `path` is a symbolic link that may not be
// followed (see WriteFileSafely); empty when `path` is no link or one that may be followed.
QString LinkRefusal(const QString& path);

// Replaces the file at `path` with `data` atomically: a temporary file beside it is written,
// flushed to disk and renamed over it, so a failure (read-only file or folder, disk full)
// leaves the old file whole. The new file's modification time is always later than the old
// one's, also within one millisecond.
//
// A symbolic link at `path` is written through (the link stays) only when its target is an
// existing regular file of this user inside the user's home or the data folder; any other link
// (another user's file, a file elsewhere, a dangling link) is Refused and nothing is touched.
// A file without any write bit is not replaced (root would otherwise replace it).
FileWriteResult WriteFileSafely(const QString& path, const QByteArray& data,
                                const FileWriteOptions& options = {});
