// A windowless engine in its own process and programs attached to it through its socket:
// the time from a command sent by an attached program to its effect seen back from the engine
// (pause, then resume, of a playing plan), and the engine's idle CPU with no, one and two
// windows attached.

#include "core/DataFolder.h"
#include "core/SqliteHelper.h"
#include "core/uPlanData.h"
#include "platform/EngineLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRemoteObjectDynamicReplica>
#include <QTemporaryDir>
#include <QThread>
#include <QTime>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

namespace {

QString programPath() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../timingplaymusic");
}

struct Fixture {
    QTemporaryDir home, data;
    QProcess engine;
    QProcessEnvironment env;

    bool start() {
        const QString runtime = home.filePath("runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        // A long tone, due two seconds from now, so that a plan plays while commands are sent.
        QProcess sox;
        sox.start("sox", {"-n", "-r", "44100", "-c", "2", data.filePath("tone.wav"), "synth", "600",
                          "sine", "440"});
        if (!sox.waitForFinished(60000) || sox.exitCode() != 0)
            return false;
        QProcess lame;
        lame.start("lame",
                   {"--quiet", "-b", "32", data.filePath("tone.wav"), data.filePath("tone.mp3")});
        if (!lame.waitForFinished(120000) || lame.exitCode() != 0)
            return false;
        SetDataFolderOverride(data.path());
        const QTime begin = QTime::currentTime().addSecs(2);
        const QString insert = SqlLines(
            {QStringLiteral(" insert into tb_Plan (PlanType, Status, PlanName, PlayDate,"
                            " BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"),
             QStringLiteral(" values(?,?,?,?,?,?,?,?,?)")});
        ExecuteSQL(insert,
                   {kPlanTypeDay, kStatusEnabled, QStringLiteral("基准计划"), kPlayDateEveryDay,
                    begin.toString("HH:mm:ss"), begin.addSecs(600).toString("HH:mm:ss"),
                    data.filePath("tone.mp3"), kUnlimited, kUnlimited});
        CloseAllDatabases();
        env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("TIMINGPLAY_DATA_DIR", data.path());
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("SDL_AUDIODRIVER", "dummy");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        engine.setProcessEnvironment(env);
        engine.start(programPath(), {"--headless"});
        if (!engine.waitForStarted(5000))
            return false;
        QThread::msleep(3500);
        return true;
    }
    ~Fixture() {
        engine.terminate();
        engine.waitForFinished(10000);
    }

    // CPU seconds the engine used so far (user + system).
    double engineCpuSeconds() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(engine.processId()));
        if (!stat.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = stat.readAll().split(' ');
        if (fields.size() < 15)
            return 0;
        return (fields.at(13).toDouble() + fields.at(14).toDouble()) / sysconf(_SC_CLK_TCK);
    }
};

Fixture* g_fixture = nullptr;

// Waits for the engine's player panel to show the pause button's state.
bool waitPauseEnabled(QRemoteObjectDynamicReplica* replica, bool enabled, int timeoutMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        const QVariantList panel = replica->property("playerPanel").toList();
        if (panel.size() == 6 && panel.at(4).toBool() == enabled)
            return true;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        QObject::connect(replica, SIGNAL(playerPanelChanged(QVariantList)), &loop, SLOT(quit()));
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
        client.invoke("btnPlayClick", 2); // pause
        if (!waitPauseEnabled(client.replica(), false, 2000)) {
            state.SkipWithError("pause had no effect");
            return;
        }
        state.PauseTiming();
        client.invoke("btnPlayClick", 1); // resume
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
        window->start(programPath(), {});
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
        const double before = g_fixture->engineCpuSeconds();
        QThread::msleep(10000);
        state.counters["engine_cpu_percent"] = (g_fixture->engineCpuSeconds() - before) * 10.0;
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
    Fixture fixture;
    if (!fixture.start())
        return 1;
    g_fixture = &fixture;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
