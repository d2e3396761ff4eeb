#pragma once

// What the start-delay benchmarks hear: each plan's due time and the first buffer with sound
// handed to the device after it, as the audio output's post-mix observer sees it.

#include "WallClock.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <vector>

constexpr int kMaxPlans = 500;

// What the audio thread sees. The due times are written before the observer is installed and
// only read by it; the rest are atomics.
struct Listener {
    std::array<qint64, kMaxPlans> dueUs{};
    int count = 0;
    std::array<std::atomic<qint64>, kMaxPlans> heardUs{};
    std::atomic<int> next{0};
    std::atomic<qint64> buffers{0};
    std::atomic<qint64> firstBufferUs{0}, lastBufferUs{0};

    void onBuffer(const qint16* samples, int sampleCount) {
        const qint64 now = wallMicros();
        if (buffers.fetch_add(1, std::memory_order_relaxed) == 0)
            firstBufferUs.store(now, std::memory_order_relaxed);
        lastBufferUs.store(now, std::memory_order_relaxed);
        int k = next.load(std::memory_order_relaxed);
        if (k >= count || now < dueUs[k])
            return;
        if (std::all_of(samples, samples + sampleCount, [](qint16 s) { return s == 0; }))
            return;
        // The plan whose second began last before this buffer; a plan that never sounded keeps
        // no time and counts as missed.
        while (k + 1 < count && dueUs[k + 1] <= now)
            ++k;
        heardUs[k].store(now, std::memory_order_relaxed);
        next.store(k + 1, std::memory_order_relaxed);
    }
};

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
