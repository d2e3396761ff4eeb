/*
 * Finds an MP3's playing length with libmpg123. ScanMusicLengthMs first refuses a path that is
 * empty, missing, not a regular file or of size zero. It then opens the file through
 * OpenRegularFile, scans every frame and divides the sample count by the rate. MusicLengthMs runs
 * that scan under RunWithTimeLimit with kMusicReadLimitMs and passes back either its result or the
 * time-out reason.
 */
#include "platform/MusicLength.h"

#include "platform/MusicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mpg123.h>

#include <memory>
#include <unistd.h>

namespace {

void setError(QString* error, const QString& text) {
    if (error)
        *error = text;
}

// Older libmpg123 versions need one mpg123_init() before any handle; a function-local static
// makes that happen once and thread-safely.
bool initLibrary() {
    static const bool ok = mpg123_init() == MPG123_OK;
    return ok;
}

struct HandleDeleter {
    // Closes the decoder's stream before deleting the handle; the unique_ptr runs this on every
    // return after creation.
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

} // namespace

qint64 ScanMusicLengthMs(const QString& path, QString* error) {
    const QString shown = QDir::toNativeSeparators(path);
    if (path.isEmpty()) {
        setError(error, QStringLiteral("没有指定音乐文件。"));
        return -1;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        setError(error, QStringLiteral("音乐文件不存在：%1").arg(shown));
        return -1;
    }
    const QString notRegular = NotRegularFileRefusal(path);
    if (!notRegular.isEmpty()) {
        setError(error, notRegular);
        return -1;
    }
    if (info.size() == 0) {
        setError(error, QStringLiteral("音乐文件是空的：%1").arg(shown));
        return -1;
    }
    if (!initLibrary()) {
        setError(error, QStringLiteral("无法初始化 MP3 解码器。"));
        return -1;
    }

    int code = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &code));
    if (!handle) {
        setError(error, QStringLiteral("无法初始化 MP3 解码器：%1")
                            .arg(QString::fromUtf8(mpg123_plain_strerror(code))));
        return -1;
    }
    // Keep the decoder from printing its warnings about odd files to stderr.
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);

    const int fd = OpenRegularFile(path, error);
    if (fd < 0)
        return -1;
    // The decoder reads the descriptor but leaves closing it to us.
    const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
        ::close(*f);
        delete f;
    });
    if (mpg123_open_fd(handle.get(), fd) != MPG123_OK) {
        setError(error, QStringLiteral("无法读取音乐文件：%1（%2）")
                            .arg(shown, QString::fromUtf8(mpg123_strerror(handle.get()))));
        return -1;
    }
    const QString notMp3 = QStringLiteral("不是可播放的 MP3 文件：%1").arg(shown);
    // Reading every frame is what makes the length true; the header-only estimate is not.
    if (mpg123_scan(handle.get()) != MPG123_OK) {
        setError(error, notMp3);
        return -1;
    }
    const off_t samples = mpg123_length(handle.get());
    long rate = 0;
    int channels = 0, encoding = 0;
    // A zero sample count or rate is refused here, which also keeps the division below from
    // dividing by zero.
    if (samples <= 0 || mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK ||
        rate <= 0) {
        setError(error, notMp3);
        return -1;
    }
    // Multiplying before dividing keeps millisecond precision: 441000 samples at 44100 Hz gives
    // 10000 ms.
    return qint64(samples) * 1000 / rate;
}

qint64 MusicLengthMs(const QString& path, QString* error) {
    struct Result {
        qint64 ms = -1;
        QString error;
    };
    // Shared with the thread, so a scan that outlives the limit still writes into live memory
    // after this function has returned.
    auto result = std::make_shared<Result>();
    QString timeout;
    if (!RunWithTimeLimit(
            path, [result, path] { result->ms = ScanMusicLengthMs(path, &result->error); }, [] {},
            kMusicReadLimitMs, &timeout)) {
        setError(error, timeout);
        return -1;
    }
    // On a time-out the result is never read; otherwise a negative length carries the scan's own
    // reason.
    if (result->ms < 0)
        setError(error, result->error);
    return result->ms;
}
