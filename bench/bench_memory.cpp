// The resident memory stored plans cost the program, both ways it runs: the windowless engine
// (--headless) and the program with its main window (on Qt's offscreen platform). Each row
// starts the real program in a process of its own on a data folder with no plans, with 10,000
// daily plans or with 10,000 plans spread over the four kinds (as the start-up benchmark
// stores them, with 20 holidays and 200 log rows), and reads /proc once the program answers
// --status (its plans and lists are loaded by then) and a few seconds more have passed.
//
// Counters, in MiB of the process on the folder: rss (VmRSS), anon (RssAnon: its heap), pss
// (Pss from smaps_rollup; shares of the libraries other processes map too, this one among
// them) and peak (VmHWM). Rows with plans also start the program on an empty folder just
// before, and give what the plans added: rss_added and anon_added (MiB), and the same per plan
// (KiB). The time column is only how long the row took.

#include "HeadlessEngineProcess.h"

#include <QElapsedTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <optional>

namespace {

constexpr int kPlans = 10000;
constexpr int kAnswerTimeoutMs = 60000;
constexpr int kSettleMs = 3000; // the first ticks, and in the window its first paints

enum class Way { Service, Window };
enum class Plans { None, Daily, Mixed };

struct Memory {
    double rssKiB = -1, anonKiB = -1, pssKiB = -1, peakKiB = -1;
};

// The value in kB of the line "name: <value> kB" in a /proc file, or -1.
double procField(const QByteArray& text, const QByteArray& name) {
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toDouble();
    return -1;
}

QByteArray readProcFile(qint64 pid, const char* file) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Memory readMemory(qint64 pid) {
    const QByteArray status = readProcFile(pid, "status");
    Memory m;
    m.rssKiB = procField(status, "VmRSS");
    m.anonKiB = procField(status, "RssAnon");
    m.peakKiB = procField(status, "VmHWM");
    m.pssKiB = procField(readProcFile(pid, "smaps_rollup"), "Pss");
    return m;
}

// Whether the program answers "--status" on its data folder within the timeout.
bool waitAnswering(HeadlessEngineProcess& program) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < kAnswerTimeoutMs && program.process.state() == QProcess::Running) {
        QProcess status;
        status.setProcessEnvironment(program.env);
        status.start(HeadlessEngineProcess::programPath(), {QStringLiteral("--status")});
        if (status.waitForFinished(15000) && status.exitStatus() == QProcess::NormalExit &&
            status.exitCode() == 0)
            return true;
        QThread::msleep(200);
    }
    return false;
}

bool storePlans(HeadlessEngineProcess& program, Plans plans) {
    if (plans == Plans::Mixed) {
        SetDataFolderOverride(program.data.path());
        const bool stored = SeedMixedPlans(kPlans);
        SetDataFolderOverride({});
        return stored;
    }
    const QString music = program.makeTone(1);
    if (music.isEmpty())
        return false;
    program.openDatabase();
    // From 90 minutes on, one a second: none is due while the program is measured.
    const bool stored = SeedDailyPlans(kPlans, QTime::currentTime().addSecs(90 * 60), music);
    program.closeDatabase();
    SetDataFolderOverride({});
    return stored;
}

// The settled program's memory on a data folder with the given plans; empty with *error set
// when it could not be started or measured.
std::optional<Memory> measure(Way way, Plans plans, QString* error) {
    HeadlessEngineProcess program;
    if (plans != Plans::None && !storePlans(program, plans)) {
        *error = QStringLiteral("the plans could not be stored");
        return std::nullopt;
    }
    const bool started = way == Way::Service ? program.start() : program.start({});
    if (!started || !waitAnswering(program)) {
        *error = QStringLiteral("the program did not start and answer --status: ") +
                 QString::fromLocal8Bit(program.process.readAllStandardError().right(400));
        return std::nullopt;
    }
    QThread::msleep(kSettleMs);
    const Memory m = readMemory(program.process.processId());
    if (program.process.state() != QProcess::Running || m.rssKiB < 0 || m.anonKiB < 0) {
        *error = QStringLiteral("the program's memory could not be read");
        return std::nullopt;
    }
    return m;
}

void BM_Memory(benchmark::State& state, Way way, Plans plans) {
    for (auto _ : state) {
        QString error;
        std::optional<Memory> empty;
        if (plans != Plans::None && !(empty = measure(way, Plans::None, &error))) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        const std::optional<Memory> m = measure(way, plans, &error);
        if (!m) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        state.counters["rss_MiB"] = m->rssKiB / 1024;
        state.counters["anon_MiB"] = m->anonKiB / 1024;
        state.counters["pss_MiB"] = m->pssKiB / 1024;
        state.counters["peak_MiB"] = m->peakKiB / 1024;
        if (empty) {
            const double rssAdded = m->rssKiB - empty->rssKiB;
            const double anonAdded = m->anonKiB - empty->anonKiB;
            state.counters["rss_added_MiB"] = rssAdded / 1024;
            state.counters["anon_added_MiB"] = anonAdded / 1024;
            state.counters["rss_per_plan_KiB"] = rssAdded / kPlans;
            state.counters["anon_per_plan_KiB"] = anonAdded / kPlans;
        }
    }
}

BENCHMARK_CAPTURE(BM_Memory, service_no_plans, Way::Service, Plans::None)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Memory, service_10000_daily, Way::Service, Plans::Daily)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Memory, service_10000_mixed, Way::Service, Plans::Mixed)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Memory, window_no_plans, Way::Window, Plans::None)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Memory, window_10000_daily, Way::Window, Plans::Daily)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_Memory, window_10000_mixed, Way::Window, Plans::Mixed)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
