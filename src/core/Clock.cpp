#include "core/Clock.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr qint64 kNsPerSecond = 1000000000;
// A wake-up that the kernel delivers early by the two clocks' rate difference is made up by
// reading the wall clock again, for at most this long.
constexpr qint64 kMaxSpinNs = 100000;

qint64 nanoseconds(clockid_t id) {
    timespec t{};
    clock_gettime(id, &t);
    return qint64(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

} // namespace

void SystemClock::sleepUntil(qint64 msecsSinceEpoch, int maxMs) {
    const qint64 targetNs = msecsSinceEpoch * 1000000;
    const qint64 remainingNs = targetNs - nanoseconds(CLOCK_REALTIME);
    if (remainingNs <= 0 || remainingNs > qint64(maxMs) * 1000000)
        return;
    // Slept on the monotonic clock: a wall clock set back meanwhile cannot lengthen the sleep.
    const qint64 wakeNs = nanoseconds(CLOCK_MONOTONIC) + remainingNs;
    const timespec wake{time_t(wakeNs / kNsPerSecond), long(wakeNs % kNsPerSecond)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
    }
    const qint64 spinEndNs = wakeNs + kMaxSpinNs;
    while (nanoseconds(CLOCK_REALTIME) < targetNs && nanoseconds(CLOCK_MONOTONIC) < spinEndNs) {
    }
}
