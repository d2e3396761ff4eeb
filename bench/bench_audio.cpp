// Starting a plan's music: open plus play, from a load made ahead and from the disk; the time
// from play() to the first sounding sample handed to the device; and the length scan of a
// three-minute VBR file. Runs on SDL's dummy driver unless SDL_AUDIODRIVER says otherwise.
#include "Mp3Fixture.h"
#include "platform/MusicLength.h"
#include "platform/SdlAudioOutput.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

QTemporaryDir* g_dir = nullptr;

QString tone() {
    return g_dir->filePath("tone.mp3");
}
QString longVbr() {
    return g_dir->filePath("long-vbr.mp3");
}

// Arg 1 preloads the tone before each timed open, and Arg 0 makes open read it from disk. Each
// iteration starts with close(), so every open begins from nothing. The preload happens before the
// clock starts, so only open() plus play() is timed.
void BM_OpenAndPlay(benchmark::State& state) {
    const bool preloaded = state.range(0) != 0;
    SdlAudioOutput out;
    QString error;
    if (!out.ensureDevice(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    out.setFileName(tone());
    for (auto _ : state) {
        out.close();
        if (preloaded)
            out.preload(tone());
        const auto start = std::chrono::steady_clock::now();
        if (!out.open(&error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        out.play();
        // Manual time: the iteration counts only the span from just before open() to the return of
        // play().
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetLabel(preloaded ? "loaded ahead" : "from disk");
}
BENCHMARK(BM_OpenAndPlay)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

void BM_PlayToFirstSound(benchmark::State& state) {
    SdlAudioOutput out;
    QString error;
    if (!out.ensureDevice(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    using Clock = std::chrono::steady_clock;
    // The observer runs on the audio thread, so the flag and the time are atomics. armed keeps
    // buffers mixed before play(), and any after the first sound, from setting the time.
    std::atomic<bool> armed{false};
    std::atomic<Clock::rep> heard{0};
    out.setPostMixObserver([&](const qint16* samples, int count) {
        if (!armed.load())
            return;
        for (int i = 0; i < count; ++i) {
            if (samples[i] != 0) {
                // Stores steady_clock ticks; 0 means nothing heard yet.
                heard.store(Clock::now().time_since_epoch().count());
                armed.store(false);
                return;
            }
        }
    });
    out.setFileName(tone());
    for (auto _ : state) {
        out.close();
        out.preload(tone());
        if (!out.open(&error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }
        // heard is cleared before armed is set, so the wait below cannot pick up the previous
        // iteration's time.
        heard.store(0);
        armed.store(true);
        const Clock::time_point start = Clock::now();
        out.play();
        // Polls every 200 µs with no timeout; an iteration that never sounds waits here.
        while (heard.load() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Rebuilds the time point from the stored tick count of the same clock.
        const Clock::time_point end{Clock::duration(heard.load())};
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // Removes the observer, which holds references to armed and heard.
    out.setPostMixObserver({});
}
BENCHMARK(BM_PlayToFirstSound)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_MusicLengthLongVbr(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(MusicLengthMs(longVbr(), nullptr));
}
BENCHMARK(BM_MusicLengthLongVbr)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // A non-empty result names the tools that are absent, and the run ends with 1.
    const QString missing = Mp3Fixture::missingTools();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "bench_audio needs sox and lame; missing: %s\n", qPrintable(missing));
        return 1;
    }
    QTemporaryDir dir;
    g_dir = &dir;
    QString error;
    // The tone is 3 s of 440 Hz at half volume, encoded at a constant 128 kbit/s. long-vbr lasts
    // 180 s and uses lame's -V 4 VBR; -t leaves out its VBR info tag.
    if (!Mp3Fixture::synth(dir.path(), "tone.mp3", {"synth", "3", "sine", "440", "vol", "0.5"},
                           {"-b", "128"}, &error) ||
        !Mp3Fixture::synth(dir.path(), "long-vbr.mp3",
                           {"synth", "180", "sine", "440", "vol", "0.5"}, {"-V", "4", "-t"},
                           &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
