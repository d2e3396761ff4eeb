#include "platform/MusicFile.h"

#include "core/storage/FileSafety.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

QString notRegular(const QString& path) {
    return QStringLiteral("音乐文件不是普通文件: %1").arg(DisplayPath(path));
}

// The files whose read outlived its time limit and still hangs. Never destroyed: a hanging
// thread may still use it while the program ends.
std::mutex& hangingMutex() {
    static auto* m = new std::mutex;
    return *m;
}
QSet<QString>& hanging() {
    static auto* set = new QSet<QString>;
    return *set;
}

struct Run {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool abandoned = false;
};

} // namespace

QString NotRegularFileRefusal(const QString& path) {
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return S_ISREG(st.st_mode) ? QString() : notRegular(path);
}

int OpenRegularFile(const QString& path, QString* error) {
    const QString refusal = NotRegularFileRefusal(path);
    if (!refusal.isEmpty()) {
        if (error)
            *error = refusal;
        return -1;
    }
    // The check above and the open are two steps: the type is checked again on what was opened,
    // and O_NONBLOCK keeps a FIFO swapped in between from blocking the open itself.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("无法读取音乐文件：%1（%2）")
                         .arg(DisplayPath(path), QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = notRegular(path);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool RunWithTimeLimit(const QString& path, const std::function<void()>& work,
                      const std::function<void()>& abandoned, int limitMs, QString* error) {
    const QString timedOut = QStringLiteral("读取音乐文件超时（超过 %1 秒）: %2")
                                 .arg(limitMs / 1000.0)
                                 .arg(DisplayPath(path));
    {
        const std::lock_guard lock(hangingMutex());
        if (hanging().contains(path)) {
            if (error)
                *error = timedOut;
            return false;
        }
    }
    auto run = std::make_shared<Run>();
    std::thread thread;
    try {
        thread = std::thread([run, work, abandoned, path] {
            work();
            bool wasAbandoned = false;
            {
                const std::lock_guard lock(run->mutex);
                run->done = true;
                wasAbandoned = run->abandoned;
            }
            run->finished.notify_all();
            if (wasAbandoned) {
                abandoned();
                const std::lock_guard lock(hangingMutex());
                hanging().remove(path);
            }
        });
    } catch (const std::system_error&) {
        // No thread to be had (a limit of the system): read here rather than not at all.
        work();
        return true;
    }
    thread.detach();
    std::unique_lock lock(run->mutex);
    if (run->finished.wait_for(lock, std::chrono::milliseconds(limitMs), [&] { return run->done; }))
        return true;
    // Marked while the run's lock is held, so the thread sees it when it ends.
    run->abandoned = true;
    {
        const std::lock_guard hangLock(hangingMutex());
        hanging().insert(path);
    }
    if (error)
        *error = timedOut;
    return false;
}
