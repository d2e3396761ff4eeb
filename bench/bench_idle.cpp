// The CPU an idle windowless engine costs: 10,000 enabled daily plans, none due in the next
// hour, the engine on the real clock. Measured once with the sound device resting (nothing
// near, so nothing opens it) and once while it is held open (a plan within the hour makes the
// start-up check open the device; the measurement ends before the idle minute releases it).

#include "core/DataFolder.h"
#include "core/SqliteHelper.h"
#include "core/uPlanData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

constexpr int kPlans = 10000;
constexpr int kWarmUpMs = 8000;
constexpr int kMeasureMs = 30000;

QString programPath() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../timingplaymusic");
}

struct Engine {
    QTemporaryDir home, data;
    QProcess process;

    // nearPlan: one more plan 30 minutes ahead, which the start-up check looks at.
    bool start(bool nearPlan) {
        const QString runtime = home.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcess sox;
        sox.start("sox", {"-n", "-r", "44100", "-c", "2", data.filePath("tone.wav"), "synth", "1",
                          "sine", "440"});
        if (!sox.waitForFinished(60000) || sox.exitCode() != 0)
            return false;
        QProcess lame;
        lame.start("lame",
                   {"--quiet", "-b", "32", data.filePath("tone.wav"), data.filePath("tone.mp3")});
        if (!lame.waitForFinished(60000) || lame.exitCode() != 0)
            return false;

        SetDataFolderOverride(data.path());
        const QString insert = SqlLines(
            {QStringLiteral(" insert into tb_Plan (PlanType, Status, PlanName, PlayDate,"
                            " BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"),
             QStringLiteral(" values(?,?,?,?,?,?,?,?,?)")});
        const QString music = data.filePath("tone.mp3");
        auto add = [&](const QString& name, const QTime& begin) {
            return bool(ExecuteSQL(insert, {kPlanTypeDay, kStatusEnabled, name, kPlayDateEveryDay,
                                            begin.toString("HH:mm:ss"),
                                            begin.addSecs(1).toString("HH:mm:ss"), music,
                                            kUnlimited, kUnlimited}));
        };
        // One a second from 90 minutes on: the next is due well past the start-up check.
        const QTime first = QTime::currentTime().addSecs(90 * 60);
        ExecuteSQL(QStringLiteral("begin"));
        for (int i = 0; i < kPlans; ++i) {
            if (!add(QStringLiteral("计划%1").arg(i), first.addSecs(i)))
                return false;
        }
        if (nearPlan && !add(QStringLiteral("半小时后"), QTime::currentTime().addSecs(30 * 60)))
            return false;
        ExecuteSQL(QStringLiteral("commit"));
        CloseAllDatabases();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("TIMINGPLAY_DATA_DIR", data.path());
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("SDL_AUDIODRIVER", "dummy");
        process.setProcessEnvironment(env);
        process.start(programPath(), {"--headless"});
        return process.waitForStarted(5000);
    }
    ~Engine() {
        process.terminate();
        process.waitForFinished(10000);
    }
    // CPU seconds the engine used so far (user + system).
    double cpuSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(process.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray text = stat.readAll();
        // The fields after the command name, which may hold blanks, closed by ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 13)
            return -1;
        return (fields.at(11).toDouble() + fields.at(12).toDouble()) / sysconf(_SC_CLK_TCK);
    }
};

// The engine's CPU in percent of one core over half a minute after its start-up settled.
void BM_IdleEngineCpu(benchmark::State& state) {
    const bool nearPlan = state.range(0) != 0;
    Engine engine;
    if (!engine.start(nearPlan)) {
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
