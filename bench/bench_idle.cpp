// The CPU an idle windowless engine costs: 10,000 enabled daily plans, none due in the next
// hour, the engine on the real clock. Measured once with the sound device resting (nothing
// near, so nothing opens it) and once while it is held open (a plan within the hour makes the
// start-up check open the device; the measurement ends before the idle minute releases it).

#include "HeadlessEngineProcess.h"

#include <QThread>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPlans = 10000;
constexpr int kWarmUpMs = 8000;
constexpr int kMeasureMs = 30000;

// The engine with kPlans daily plans one a second from 90 minutes on, so the next is due well
// past the start-up check; nearPlan adds one 30 minutes ahead, which the check looks at.
bool startEngine(HeadlessEngineProcess& engine, bool nearPlan) {
    const QString music = engine.makeTone(1);
    if (music.isEmpty())
        return false;
    engine.openDatabase();
    const QTime first = QTime::currentTime().addSecs(90 * 60);
    if (!SeedDailyPlans(kPlans, first, music))
        return false;
    const QTime near = QTime::currentTime().addSecs(30 * 60);
    if (nearPlan && !engine.addDailyPlan(QStringLiteral("半小时后"), near, near.addSecs(1), music))
        return false;
    engine.closeDatabase();
    return engine.start();
}

// The engine's CPU in percent of one core over half a minute after its start-up settled.
void BM_IdleEngineCpu(benchmark::State& state) {
    const bool nearPlan = state.range(0) != 0;
    HeadlessEngineProcess engine;
    if (!startEngine(engine, nearPlan)) {
        state.SkipWithError("the engine could not be started");
        return;
    }
    QThread::msleep(kWarmUpMs); // loads the plans and runs the start-up checks
    for (auto _ : state) {
        const double before = engine.cpuSeconds();
        QThread::msleep(kMeasureMs);
        const double after = engine.cpuSeconds();
        if (before < 0 || after < 0 || engine.process.state() != QProcess::Running) {
            state.SkipWithError("the engine did not keep running");
            return;
        }
        state.counters["cpu_percent"] = (after - before) * 100.0 * 1000 / kMeasureMs;
    }
    state.SetLabel(nearPlan ? "device held open" : "device resting");
}
BENCHMARK(BM_IdleEngineCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
