#include "core/storage/FileSafety.h"

#include "core/storage/DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString cannotWrite(const QString& path, const QString& reason) {
    return QStringLiteral("无法写入“%1”：%2").arg(DisplayPath(path), reason);
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The canonical form of an existing path; empty when it cannot be resolved.
QString canonical(const QString& path) {
    if (path.isEmpty())
        return {};
    char* resolved = ::realpath(QFile::encodeName(path).constData(), nullptr);
    if (!resolved)
        return {};
    const QString result = QFile::decodeName(resolved);
    std::free(resolved);
    return result;
}

// The user's home folder. An unset HOME must not make the whole file system "home".
QString homeFolder() {
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const passwd* pw = ::getpwuid(::geteuid()))
            home = QFile::decodeName(pw->pw_dir);
    }
    return home;
}

bool isInside(const QString& path, const QString& folder) {
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return false;
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// Why the link at `path` may not be written through; empty when it may. On success
// *target is the file the link resolves to.
QString linkRefusal(const QString& path, QString* target) {
    const QString resolved = canonical(path);
    const QString refused = QStringLiteral("已拒绝写入“%1”：它是符号链接，").arg(DisplayPath(path));
    if (resolved.isEmpty())
        return refused + QStringLiteral("指向的文件不存在。");
    struct stat st {};
    if (::stat(QFile::encodeName(resolved).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return refused + QStringLiteral("指向的“%1”不是普通文件。").arg(DisplayPath(resolved));
    const bool ownFile = st.st_uid == ::geteuid();
    const bool insideOwnPlaces =
        isInside(resolved, canonical(homeFolder())) || isInside(resolved, canonical(DataFolder()));
    if (!ownFile || !insideOwnPlaces)
        return refused +
               QStringLiteral("指向的“%1”不属于当前用户，或不在用户主文件夹和数据文件夹内。")
                   .arg(DisplayPath(resolved));
    *target = resolved;
    return {};
}

qint64 msecs(const timespec& t) {
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Writes everything to the open file and makes it durable; 0 or the error number.
int writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += n;
        left -= n;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

QString DisplayPath(const QString& path) {
    QString shown;
    shown.reserve(path.size());
    for (const QChar c : path) {
        if (!HasControlCharacter(QString(c))) {
            shown += c;
            continue;
        }
        switch (c.unicode()) {
        case '\n':
            shown += QStringLiteral("\\n");
            break;
        case '\r':
            shown += QStringLiteral("\\r");
            break;
        case '\t':
            shown += QStringLiteral("\\t");
            break;
        default:
            shown += c.unicode() < 0x100
                         ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'))
                         : QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        }
    }
    return shown;
}

bool HasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        switch (c.category()) {
        case QChar::Other_Control:       // C0, DEL and C1, with \n, \r, \t and NEL
        case QChar::Separator_Line:      // U+2028
        case QChar::Separator_Paragraph: // U+2029
            return true;
        default:
            break;
        }
    }
    return false;
}

QString LinkRefusal(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode))
        return {};
    QString target;
    return linkRefusal(path, &target);
}

FileWriteResult WriteFileSafely(const QString& path, const QByteArray& data,
                                const FileWriteOptions& options) {
    FileWriteResult result;
    QString target = path;
    struct stat st {};
    bool exists = false;
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            result.message = linkRefusal(path, &target);
            if (!result.message.isEmpty()) {
                result.outcome = FileWriteResult::Refused;
                return result;
            }
            if (::stat(QFile::encodeName(target).constData(), &st) != 0) {
                result.message = cannotWrite(path, systemReason(errno));
                return result;
            }
        }
        exists = true;
    } else if (errno != ENOENT) {
        result.message = cannotWrite(path, systemReason(errno));
        return result;
    }

    const QByteArray nativeTarget = QFile::encodeName(target);
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            result.message = cannotWrite(path, QStringLiteral("它不是普通文件。"));
            return result;
        }
        // No write bit at all means read-only on purpose, also for root.
        if (!(st.st_mode & 0222) || ::access(nativeTarget.constData(), W_OK) != 0) {
            result.message = cannotWrite(path, QStringLiteral("文件是只读的。"));
            return result;
        }
    }

    // The temporary file is created new (O_EXCL, 0600) beside the target, so that the rename
    // stays on one file system and never follows a link.
    const QFileInfo targetInfo(target);
    QByteArray temp = QFile::encodeName(targetInfo.absolutePath() + QStringLiteral("/.") +
                                        targetInfo.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        result.message = cannotWrite(path, systemReason(errno));
        return result;
    }
    const mode_t mode = exists && options.keepExistingMode ? (st.st_mode & 0777) : options.mode;
    int error = writeAll(fd, data);
    if (!error && ::fchmod(fd, mode) != 0)
        error = errno;
    if (!error && exists) {
        // Readers that cache a file by size and modification time (QSettings, in ms) must see
        // every rewrite, also one of the same size within the same millisecond.
        struct stat written {};
        if (::fstat(fd, &written) == 0 && msecs(written.st_mtim) <= msecs(st.st_mtim)) {
            const qint64 later = msecs(st.st_mtim) + 1;
            const timespec times[2] = {{0, UTIME_OMIT},
                                       {time_t(later / 1000), long(later % 1000) * 1000000}};
            ::futimens(fd, times);
        }
    }
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.constData(), nativeTarget.constData()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.constData());
        result.message = cannotWrite(path, systemReason(error));
        return result;
    }
    result.outcome = FileWriteResult::Written;
    return result;
}
