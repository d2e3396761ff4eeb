// A windowless engine in its own process and programs attached to it through its socket:
// the time from a command sent by an attached program to its effect seen back from the engine
// (pause, then resume, of a playing plan), and the engine's idle CPU with no, one and two
// windows attached.

#include "HeadlessEngineProcess.h"
#include "platform/EngineInterface.h"
#include "platform/EngineLink.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// The engine playing a long tone from two seconds after its start.
bool startEngine(HeadlessEngineProcess& engine) {
    const QString music = engine.makeTone(300);
    if (music.isEmpty())
        return false;
    engine.openDatabase();
    const QTime begin = QTime::currentTime().addSecs(2);
    if (!engine.addDailyPlan(QStringLiteral("基准计划"), begin, begin.addSecs(600), music))
        return false;
    engine.closeDatabase();
    if (!engine.start())
        return false;
    QThread::msleep(3500);
    return true;
}

HeadlessEngineProcess* g_fixture = nullptr;

// Waits for the engine's player panel to show the pause button's state.
bool waitPauseEnabled(EngineReplica* replica, bool enabled, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (replica->playerPanel().pauseEnabled() == enabled)
            return true;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        QObject::connect(replica, &EngineReplica::playerPanelChanged, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

void BM_CommandToEffect(benchmark::State& state) {
    EngineClient client;
    QString error;
    if (!client.connectTo(g_fixture->data.path(), 5000, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    if (!waitPauseEnabled(client.replica(), true, 5000)) {
        state.SkipWithError("no plan is playing in the engine");
        return;
    }
    for (auto _ : state) {
        client.replica()->pause();
        if (!waitPauseEnabled(client.replica(), false, 2000)) {
            state.SkipWithError("pause had no effect");
            return;
        }
        state.PauseTiming();
        client.replica()->play();
        waitPauseEnabled(client.replica(), true, 2000);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CommandToEffect)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

// The engine's CPU over ten seconds of playing with `windows` attached window processes.
void BM_EngineCpuWithWindows(benchmark::State& state) {
    const int windows = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<QProcess>> attached;
    for (int i = 0; i < windows; ++i) {
        auto window = std::make_unique<QProcess>();
        window->setProcessEnvironment(g_fixture->env);
        window->start(HeadlessEngineProcess::programPath(), {});
        window->waitForStarted(5000);
        attached.push_back(std::move(window));
    }
    QThread::msleep(3000); // the windows connect and load their lists
    for (auto& window : attached)
        if (window->state() != QProcess::Running) {
            state.SkipWithError("a window did not stay attached");
            return;
        }
    for (auto _ : state) {
        const double before = g_fixture->cpuSeconds();
        QThread::msleep(10000);
        state.counters["engine_cpu_percent"] = (g_fixture->cpuSeconds() - before) * 10.0;
    }
    for (auto& window : attached) {
        window->kill();
        window->waitForFinished(5000);
    }
}
BENCHMARK(BM_EngineCpuWithWindows)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    HeadlessEngineProcess fixture;
    if (!startEngine(fixture))
        return 1;
    g_fixture = &fixture;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
