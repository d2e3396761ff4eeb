// Time from start to the first shown main window with many stored plans: opening and keying the
// database, creating the window with its lists, loading every list and painting the window.

#include "PlanSeeding.h"
#include "TestDatabase.h"
#include "core/Clock.h"
#include "core/schedule/PowerControl.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"
#include "platform/SdlAudioOutput.h"
#include "ui/ufrmMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class NoPower : public PowerControl {
public:
    void shutdown() override {}
    void restart() override {}
    void abort() override {}
};

void waitShown(QWidget& window) {
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The first paint of the exposed window.
    QCoreApplication::processEvents();
}

void BM_StartupToShownWindow(benchmark::State& state) {
    QTemporaryDir dir;
    SetDataFolderOverride(dir.path());
    if (!SeedMixedPlans(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the plans could not be stored");
        SetDataFolderOverride({});
        return;
    }
    SystemClock clock;
    NoPower power;
    StderrPrompter prompter;
    for (auto _ : state) {
        // Everything a start does after the application object exists, from a closed database.
        auto audio = std::make_unique<SdlAudioOutput>();
        auto window = std::make_unique<TfrmMain>(clock, *audio, power, TestDb(), prompter);
        window->showMaximized();
        waitShown(*window);
        benchmark::DoNotOptimize(window->lists().once.RowCount());
        state.PauseTiming();
        window.reset();
        audio.reset();
        CloseAllDatabases();
        state.ResumeTiming();
    }
    SetDataFolderOverride({});
}
BENCHMARK(BM_StartupToShownWindow)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
