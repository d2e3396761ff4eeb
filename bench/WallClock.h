#pragma once

#include <QtGlobal>

#include <chrono>

// The wall clock in µs since the epoch, as the benchmarks that time a start compare it with a
// plan's due second.
inline qint64 wallMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
