// The start delay of a plan with the real clock: from the start of the plan's second to the
// first buffer with sound handed to the device. Daily plans a few seconds apart run through
// the engine (run log, player, scheduler and their timers) and the SDL audio output on SDL's
// dummy driver; each plan's music (1 s) has ended before the
// next plan is due, so every start is from an idle player with the music loaded ahead.
//
// One iteration takes about the plans' spacing (3 or 14 s) per plan. Reported: the median, maximum
// and minimum delay over the plans (the time column is the median), the mean interval between the
// buffers the driver asks for, and the one-minute load average at the end.
//
// BM_StartDelayVsBare measures from outside and against a floor: SDL's disk driver writes every
// buffer into a FIFO that a thread here reads, for the engine (in this process) and for a bare
// SDL_mixer player (this program started again with --bare-player) that sleeps to its second with
// clock_nanosleep and plays the same file, loaded ahead, with the same buffer size. The two take
// turns two seconds apart, so neither starts while the other does.

#include "FifoEar.h"
#include "Mp3Fixture.h"
#include "StartDelayListener.h"
#include "TestDatabase.h"
#include "core/Clock.h"
#include "core/Engine.h"
#include "core/messages/Prompter.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/PowerControl.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "platform/SdlAudioOutput.h"

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kLeadSeconds = 6; // from setting up to the first plan's second

QString g_music;

class NoPower : public PowerControl {
public:
    void shutdown() override {}
    void restart() override {}
    void abort() override {}
};

bool storeDailyPlan(int number, const QTime& begin, int lengthSeconds = 2) {
    const QString sql = SqlLines(
        {QStringLiteral(" insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime,"),
         QStringLiteral(" EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"),
         QStringLiteral(" values(?,?,?,?,?,?,?,?,?)")});
    return ExecuteSQL(sql, {KindText(PlanKind::Day), StatusText(Status::Enabled),
                            QStringLiteral("bell %1").arg(number), QStringLiteral("每天"),
                            begin.toString(QStringLiteral("HH:mm:ss")),
                            begin.addSecs(lengthSeconds).toString(QStringLiteral("HH:mm:ss")),
                            g_music, UnlimitedText(), UnlimitedText()})
        .ok();
}

// A fresh data folder (and database) for one run, never the real one.
struct TempData {
    QTemporaryDir dir;
    TempData() {
        CloseAllDatabases();
        SetDataFolderOverride(dir.path());
    }
    ~TempData() {
        CloseAllDatabases();
        SetDataFolderOverride(QString());
    }
};

void BM_StartDelay(benchmark::State& state) {
    const int plans = int(state.range(0));
    // 3 s: 1 s of music, ended by the count-down 2 s after the start; the device stays open.
    // With a short idle release and more room between plans the device rests in between and
    // only the preload ahead of each plan opens it again.
    const int spacingSeconds = int(state.range(1));
    const int idleReleaseMs = int(state.range(2));
    for (auto _ : state) {
        TempData data;

        // Plans at whole seconds from kLeadSeconds on, all on today's date.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime first = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(),
                                                            now.time().second()))
                                    .addSecs(kLeadSeconds);
        const QDateTime last = first.addSecs(qint64(plans - 1) * spacingSeconds + 2);
        if (last.date() != now.date()) {
            state.SkipWithError("too close to midnight: run again after it");
            break;
        }
        auto listener = std::make_unique<Listener>();
        listener->count = plans;
        for (int i = 0; i < plans; ++i) {
            const QDateTime due = first.addSecs(qint64(i) * spacingSeconds);
            listener->dueUs[size_t(i)] = due.toMSecsSinceEpoch() * 1000;
            if (!storeDailyPlan(i + 1, due.time())) {
                state.SkipWithError("cannot store the plans");
                return;
            }
        }

        SystemClock clock;
        SdlAudioOutput audio;
        if (idleReleaseMs > 0)
            audio.setIdleReleaseMs(idleReleaseMs);
        NoPower power;
        StderrPrompter prompter;
        Engine engine(clock, audio, power, TestDb(), prompter);
        const PlanLists& lists = engine.lists();
        if (const QStringList errors = engine.Load(); !errors.isEmpty()) {
            state.SkipWithError(qPrintable(errors.join(QLatin1Char('\n'))));
            break;
        }
        audio.setPostMixObserver(
            [l = listener.get()](const qint16* s, int n) { l->onBuffer(s, n); });
        QString error;
        if (!audio.ensureDevice(&error)) {
            state.SkipWithError(qPrintable(error));
            break;
        }

        // Ends when the last plan has ended (or well after it was due).
        QEventLoop loop;
        QTimer finish;
        finish.setInterval(200);
        const qint64 lastDueMs = listener->dueUs[size_t(plans - 1)] / 1000;
        int restedChecks = 0; // checks that found the device released
        QObject::connect(&finish, &QTimer::timeout, [&] {
            restedChecks += audio.isDeviceOpen() ? 0 : 1;
            const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
            const bool allEnded = nowMs > lastDueMs && lists.playing.RowCount() == 0;
            if (allEnded || nowMs > lastDueMs + 10000)
                loop.quit();
        });
        engine.Start();
        finish.start();
        loop.exec();
        audio.setPostMixObserver({});

        std::vector<double> delays;
        QString listed;
        for (int i = 0; i < plans; ++i) {
            const qint64 heard = listener->heardUs[size_t(i)].load();
            if (heard == 0) {
                listed += QStringLiteral(" -");
                continue;
            }
            const double ms = double(heard - listener->dueUs[size_t(i)]) / 1000.0;
            delays.push_back(ms);
            listed += QStringLiteral(" %1").arg(ms, 0, 'f', 1);
        }
        std::fprintf(stderr, "start delays (ms):%s\n", qPrintable(listed));
        const int missed = plans - int(delays.size());
        if (delays.empty()) {
            state.SkipWithError("no plan was heard");
            break;
        }
        const double med = median(delays);
        state.SetIterationTime(med / 1000.0);
        state.counters["median_ms"] = med;
        state.counters["max_ms"] = *std::max_element(delays.begin(), delays.end());
        state.counters["min_ms"] = *std::min_element(delays.begin(), delays.end());
        state.counters["plans"] = plans;
        state.counters["missed"] = missed;
        state.counters["rested_checks"] = restedChecks;
        const qint64 buffers = listener->buffers.load();
        if (buffers > 1)
            state.counters["buffer_ms"] =
                double(listener->lastBufferUs.load() - listener->firstBufferUs.load()) / 1000.0 /
                double(buffers - 1);
        double load[1] = {0};
        if (getloadavg(load, 1) == 1)
            state.counters["load1"] = load[0];
        if (missed > 0)
            state.SkipWithError("a plan was not heard");
    }
}
BENCHMARK(BM_StartDelay)
    ->Args({24, 3, 0})    // plans, seconds apart, idle release (0: the output's own minute)
    ->Args({6, 14, 1000}) // the device rests between plans
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The bare player: SDL and SDL_mixer only, the file loaded ahead of each second, an absolute
// sleep to the second, then the play call. Arguments: music file, then the due seconds (since
// the epoch). The disk driver and its file come from the environment.
int runBarePlayer(int argc, char** argv) {
    if (argc < 4)
        return 2;
    const char* music = argv[2];
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || (Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0 ||
        Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, kBufferFrames, nullptr, 0) != 0) {
        std::fprintf(stderr, "bare player: %s\n", SDL_GetError());
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        Mix_Music* loaded = Mix_LoadMUS(music);
        if (!loaded) {
            std::fprintf(stderr, "bare player: %s\n", SDL_GetError());
            return 1;
        }
        const timespec due{std::time_t(std::atoll(argv[i])), 0};
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
        Mix_PlayMusic(loaded, 1);
        SDL_Delay(1500); // the music (1 s) has ended
        Mix_HaltMusic();
        Mix_FreeMusic(loaded);
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
    return 0;
}

void BM_StartDelayVsBare(benchmark::State& state) {
    const int plans = int(state.range(0));
    constexpr int kSpacing = 4; // the engine's plans; the bare player plays 2 s after each
    for (auto _ : state) {
        TempData data;
        QTemporaryDir fifoDir;
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime first = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(),
                                                            now.time().second()))
                                    .addSecs(kLeadSeconds);
        if (first.addSecs(qint64(plans) * kSpacing).date() != now.date()) {
            state.SkipWithError("too close to midnight: run again after it");
            break;
        }
        std::array<qint64, kMaxPlans> engineDueUs{}, bareDueUs{};
        QStringList bareArgs{QStringLiteral("--bare-player"), g_music};
        for (int i = 0; i < plans; ++i) {
            const QDateTime due = first.addSecs(qint64(i) * kSpacing);
            engineDueUs[size_t(i)] = due.toMSecsSinceEpoch() * 1000;
            bareDueUs[size_t(i)] = due.addSecs(2).toMSecsSinceEpoch() * 1000;
            bareArgs << QString::number(due.addSecs(2).toSecsSinceEpoch());
            // Ends one second after its start, as its music does, well before the bare turn.
            if (!storeDailyPlan(i + 1, due.time(), 1)) {
                state.SkipWithError("cannot store the plans");
                return;
            }
        }

        FifoEar engineEar(fifoDir.filePath("engine"));
        FifoEar bareEar(fifoDir.filePath("bare"));
        if (!engineEar.made() || !bareEar.made()) {
            state.SkipWithError("cannot make the FIFOs");
            break;
        }
        QProcess bare;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SDL_AUDIODRIVER", "disk");
        env.insert("SDL_DISKAUDIOFILE", fifoDir.filePath("bare"));
        bare.setProcessEnvironment(env);
        bare.setProcessChannelMode(QProcess::ForwardedChannels);
        bare.start(QCoreApplication::applicationFilePath(), bareArgs);

        qputenv("SDL_AUDIODRIVER", "disk");
        qputenv("SDL_DISKAUDIOFILE", fifoDir.filePath("engine").toLocal8Bit());
        {
            SystemClock clock;
            SdlAudioOutput audio;
            NoPower power;
            StderrPrompter prompter;
            Engine engine(clock, audio, power, TestDb(), prompter);
            const PlanLists& lists = engine.lists();
            if (const QStringList errors = engine.Load(); !errors.isEmpty()) {
                state.SkipWithError(qPrintable(errors.join(QLatin1Char('\n'))));
                break;
            }
            QString error;
            if (!audio.ensureDevice(&error)) {
                state.SkipWithError(qPrintable(error));
                break;
            }
            QEventLoop loop;
            QTimer finish;
            finish.setInterval(200);
            const qint64 lastBareMs = bareDueUs[size_t(plans - 1)] / 1000;
            QObject::connect(&finish, &QTimer::timeout, [&] {
                const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
                if ((nowMs > lastBareMs + 1500 && lists.playing.RowCount() == 0) ||
                    nowMs > lastBareMs + 10000)
                    loop.quit();
            });
            engine.Start();
            finish.start();
            loop.exec();
        } // the engine's device is closed: its FIFO ends
        qputenv("SDL_AUDIODRIVER", "dummy");
        qunsetenv("SDL_DISKAUDIOFILE");
        bare.waitForFinished(10000);

        engineEar.join();
        bareEar.join();

        QString listed[4];
        const std::vector<double> engineDelays =
            engineEar.delays(engineDueUs.data(), plans, false, &listed[0]);
        const std::vector<double> bareDelays =
            bareEar.delays(bareDueUs.data(), plans, false, &listed[1]);
        const std::vector<double> engineRaw =
            engineEar.delays(engineDueUs.data(), plans, true, &listed[2]);
        const std::vector<double> bareRaw =
            bareEar.delays(bareDueUs.data(), plans, true, &listed[3]);
        std::fprintf(stderr, "engine, buffer written (ms):%s\n", qPrintable(listed[0]));
        std::fprintf(stderr, "bare player, buffer written (ms):%s\n", qPrintable(listed[1]));
        std::fprintf(stderr, "engine, read from the FIFO (ms):%s\n", qPrintable(listed[2]));
        std::fprintf(stderr, "bare player, read from the FIFO (ms):%s\n", qPrintable(listed[3]));
        if (engineDelays.empty() || bareDelays.empty()) {
            state.SkipWithError("a player was never heard");
            break;
        }
        const double engineMedian = median(engineDelays);
        const double bareMedian = median(bareDelays);
        state.SetIterationTime(engineMedian / 1000.0);
        state.counters["median_ms"] = engineMedian;
        state.counters["max_ms"] = *std::max_element(engineDelays.begin(), engineDelays.end());
        state.counters["bare_median_ms"] = bareMedian;
        state.counters["bare_max_ms"] = *std::max_element(bareDelays.begin(), bareDelays.end());
        state.counters["behind_bare_ms"] = engineMedian - bareMedian;
        state.counters["read_median_ms"] = median(engineRaw);
        state.counters["bare_read_median_ms"] = median(bareRaw);
        state.counters["missed"] = 2 * plans - int(engineDelays.size() + bareDelays.size());
        double load[1] = {0};
        if (getloadavg(load, 1) == 1)
            state.counters["load1"] = load[0];
        if (engineDelays.size() + bareDelays.size() < size_t(2 * plans))
            state.SkipWithError("a plan was not heard");
    }
}
BENCHMARK(BM_StartDelayVsBare)
    ->Arg(16) // plans, and as many bare plays
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--bare-player") == 0)
        return runBarePlayer(argc, argv);
    // The measurement is defined on the dummy driver, which asks for a buffer every buffer
    // period like a sound card would, with no sound server in between.
    qputenv("SDL_AUDIODRIVER", "dummy");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const QString missing = Mp3Fixture::missingTools();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "bench_start_delay needs sox and lame; missing: %s\n",
                     qPrintable(missing));
        return 1;
    }
    QTemporaryDir musicDir;
    QString error;
    if (!Mp3Fixture::synth(musicDir.path(), "bell.mp3", {"synth", "1", "sine", "440", "vol", "0.5"},
                           {"-b", "128"}, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    g_music = musicDir.filePath("bell.mp3");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
