// A campus on one machine: one central PostgreSQL server and 20 players (windowless engines
// following it, SDL's disk driver writing into a FIFO read here, paced like the dummy driver),
// next to one engine that follows no server. Reported:
// - sync: from the commit of a change on the server (a holiday, one transaction) to the line
//   in which a player says it has written that revision into its local file, over several
//   changes: the median and maximum over all players and changes, and per change the time
//   until every player had it (median and maximum over the changes; goal < 1 s);
// - the server's CPU (its main process and all its children) over the whole run;
// - each player's idle CPU over 20 s with nothing due, against the plain engine's;
// - the start delay of bells the server sends to every zone a few seconds ahead (the plain
//   engine gets the same in its own file at the same moment): from the bell's second to the
//   first buffer with sound in the FIFO; all 21 engines ring at once on this machine's cores.
// It runs for about a minute and a half; it is not part of the test suite.

#include "FifoEar.h"
#include "HeadlessEngineProcess.h"
#include "PgServer.h"
#include "TestDatabase.h"
#include "central/PgConnection.h"
#include "core/model/StoredText.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kPlayers = 20;
constexpr int kPlans = 200;            // daily plans, none due within the hour
constexpr int kChanges = 10;           // holidays committed one after another
constexpr int kChangeSpacingMs = 1500; // between them
constexpr int kWarmUpMs = 8000;        // after every engine is ready
constexpr int kIdleMs = 20000;         // idle CPU window
constexpr int kBells = 4;              // once plans for every zone
constexpr int kBellLeadSeconds = 8;    // from sending them to the first
constexpr int kBellSpacingSeconds = 4; // between them

double median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double maximum(const std::vector<double>& v) {
    return v.empty() ? -1 : *std::max_element(v.begin(), v.end());
}

// Runs this thread's events (the engines' output) until `done` or `ms` have passed.
bool waitUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    QTimer tick; // wakes the wait below when no output comes, without spinning
    tick.start(20);
    while (!done()) {
        if (timer.elapsed() >= ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// CPU seconds of the server: its main process with the children it has reaped, and the
// children running now.
double serverCpuSeconds(qint64 pid) {
    auto fieldsOf = [](const QString& path) {
        QFile stat(path);
        if (!stat.open(QIODevice::ReadOnly))
            return QList<QByteArray>();
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2).split(' ');
    };
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QList<QByteArray> main = fieldsOf(QStringLiteral("/proc/%1/stat").arg(pid));
    if (main.size() < 15)
        return -1;
    double ticks =
        main[11].toDouble() + main[12].toDouble() + main[13].toDouble() + main[14].toDouble();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        const QList<QByteArray> f = fieldsOf(QStringLiteral("/proc/%1/stat").arg(entry));
        if (f.size() > 12 && f[1].toLongLong() == pid)
            ticks += f[11].toDouble() + f[12].toDouble();
    }
    return ticks / tick;
}

// One engine watched from here: the revisions its log says it wrote into its local file, with
// the time each line arrived, and its sound.
struct Watched {
    std::unique_ptr<HeadlessEngineProcess> engine = std::make_unique<HeadlessEngineProcess>();
    std::unique_ptr<FifoEar> ear;
    QTemporaryDir fifoDir;
    bool player = false;
    qint64 startedUs = 0, readyUs = 0;
    std::map<qint64, qint64> appliedAt; // revision -> µs
    QByteArray partial;
    double cpuBefore = 0, cpuAfter = 0;

    void takeOutput() {
        static const QRegularExpression applied(QStringLiteral("已写入本地副本 \\(版本 (\\d+)\\)"));
        partial += engine->process.readAllStandardError();
        const qint64 now = wallMicros();
        qsizetype end;
        while ((end = partial.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(partial.left(end));
            partial.remove(0, end + 1);
            if (const QRegularExpressionMatch m = applied.match(line); m.hasMatch()) {
                appliedAt.emplace(m.captured(1).toLongLong(), now);
                if (readyUs == 0)
                    readyUs = now;
            } else if (!player && readyUs == 0 && line.contains(QStringLiteral("无窗口运行"))) {
                readyUs = now;
            }
        }
    }
    // When its log first reported `revision` or a later one; 0 when it has not.
    qint64 appliedUs(qint64 revision) const {
        const auto at = appliedAt.lower_bound(revision);
        return at == appliedAt.end() ? 0 : at->second;
    }
    bool start(const QStringList& arguments) {
        ear = std::make_unique<FifoEar>(fifoDir.filePath("sound"));
        if (!ear->made())
            return false;
        engine->env.insert("SDL_AUDIODRIVER", "disk");
        engine->env.insert("SDL_DISKAUDIOFILE", fifoDir.filePath("sound"));
        QObject::connect(&engine->process, &QProcess::readyReadStandardError,
                         [this] { takeOutput(); });
        startedUs = wallMicros();
        return engine->start(arguments);
    }
};

QString onceBellSql() {
    return QStringLiteral(" insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime,"
                          " EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"
                          " values(?,?,?,?,?,?,?,?,?)");
}

void BM_Campus(benchmark::State& state) {
    for (auto _ : state) {
        if (QTime::currentTime() > QTime(22, 20))
            return state.SkipWithError("the plans 90 minutes ahead would pass midnight");
        PgServer server;
        QString error;
        if (!server.create(&error))
            return state.SkipWithError(qPrintable(error));
        const qint64 serverPid = server.serverPid();
        QElapsedTimer run;
        run.start();
        const double serverCpuStart = serverCpuSeconds(serverPid);

        // The plain engine's folder holds the plans; --central-init copies them to the server.
        Watched plain;
        const QString music = plain.engine->makeTone(1);
        if (music.isEmpty())
            return state.SkipWithError("no tone (sox and lame are needed)");
        plain.engine->openDatabase();
        const bool seeded = SeedDailyPlans(kPlans, QTime::currentTime().addSecs(90 * 60), music);
        plain.engine->closeDatabase();
        if (!seeded)
            return state.SkipWithError("cannot store the plans");
        QProcess init;
        init.setProcessEnvironment(plain.engine->env);
        init.start(HeadlessEngineProcess::programPath(),
                   {"--central-init", server.connInfo(), "--zone", QStringLiteral("甲")});
        if (!init.waitForFinished(60000) || init.exitCode() != 0)
            return state.SkipWithError(qPrintable(init.readAllStandardError()));

        std::vector<std::unique_ptr<Watched>> players;
        if (!plain.start({"--headless"}))
            return state.SkipWithError("the plain engine did not start");
        for (int i = 0; i < kPlayers; ++i) {
            auto p = std::make_unique<Watched>();
            p->player = true;
            if (!p->start({"--headless", "--central", server.connInfo(), "--zone",
                           QStringLiteral("甲"), "--player", QStringLiteral("p%1").arg(i)}))
                return state.SkipWithError("a player did not start");
            players.push_back(std::move(p));
        }
        const bool ready = waitUntil(
            [&] {
                return plain.readyUs > 0 &&
                       std::all_of(players.begin(), players.end(),
                                   [](const auto& p) { return p->readyUs > 0; });
            },
            120000);
        if (!ready)
            return state.SkipWithError("not every player took its copy within two minutes");
        std::vector<double> readyMs;
        for (const auto& p : players)
            readyMs.push_back(double(p->readyUs - p->startedUs) / 1000.0);

        // Idle: nothing due within the hour, the sound device resting.
        waitUntil([] { return false; }, kWarmUpMs);
        plain.cpuBefore = plain.engine->cpuSeconds();
        for (auto& p : players)
            p->cpuBefore = p->engine->cpuSeconds();
        waitUntil([] { return false; }, kIdleMs);
        plain.cpuAfter = plain.engine->cpuSeconds();
        std::vector<double> idle;
        for (auto& p : players) {
            p->cpuAfter = p->engine->cpuSeconds();
            idle.push_back((p->cpuAfter - p->cpuBefore) * 100.0 * 1000 / kIdleMs);
        }
        const double plainIdle = (plain.cpuAfter - plain.cpuBefore) * 100.0 * 1000 / kIdleMs;

        // Changes, one commit each.
        PgConnection db;
        if (!db.open(server.connInfo(), 10, &error))
            return state.SkipWithError(qPrintable(error));
        std::vector<double> each, every;
        int missing = 0;
        for (int c = 0; c < kChanges; ++c) {
            PgRows rows;
            if (!db.exec("INSERT INTO tpm_holiday (status, holidayname, begindate, enddate)"
                         " VALUES ($1, $2, '2030-01-20', '2030-02-20') RETURNING revision",
                         {StatusText(Status::Enabled), QStringLiteral("假期%1").arg(c)}, &rows,
                         &error))
                return state.SkipWithError(qPrintable(error));
            const qint64 committedUs = wallMicros();
            const qint64 revision = rows.value(0, 0).toLongLong();
            waitUntil(
                [&] {
                    return std::all_of(players.begin(), players.end(),
                                       [&](const auto& p) { return p->appliedUs(revision) > 0; });
                },
                10000);
            double slowest = 0;
            for (const auto& p : players) {
                const qint64 at = p->appliedUs(revision);
                if (at == 0) {
                    ++missing;
                    continue;
                }
                each.push_back(double(at - committedUs) / 1000.0);
                slowest = std::max(slowest, each.back());
            }
            every.push_back(slowest);
            waitUntil([] { return false; }, kChangeSpacingMs);
        }

        // Bells for every zone, and the same in the plain engine's own file.
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime first = QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(),
                                                            now.time().second()))
                                    .addSecs(kBellLeadSeconds);
        std::vector<qint64> dueUs;
        bool sent = db.exec("BEGIN", {}, nullptr, &error);
        SetDataFolderOverride(plain.engine->data.path());
        for (int b = 0; b < kBells && sent; ++b) {
            const QDateTime due = first.addSecs(qint64(b) * kBellSpacingSeconds);
            dueUs.push_back(due.toMSecsSinceEpoch() * 1000);
            const QStringList values{KindText(PlanKind::Once),
                                     StatusText(Status::Enabled),
                                     QStringLiteral("铃%1").arg(b),
                                     due.date().toString("yyyy-MM-dd"),
                                     due.time().toString("HH:mm:ss"),
                                     due.time().addSecs(2).toString("HH:mm:ss"),
                                     music,
                                     UnlimitedText(),
                                     UnlimitedText()};
            sent = db.exec("INSERT INTO tpm_plan (plantype, status, planname, playdate,"
                           " begintime, endtime, musicurl, limitbegindate, limitenddate)"
                           " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)",
                           values, nullptr, &error) &&
                   ExecuteSQL(onceBellSql(), SqlParams(values.cbegin(), values.cend())).ok();
        }
        CloseAllDatabases();
        SetDataFolderOverride(QString());
        if (!sent || !db.exec("COMMIT", {}, nullptr, &error))
            return state.SkipWithError(qPrintable("cannot send the bells: " + error));
        waitUntil([] { return false; },
                  int(dueUs.back() / 1000 - QDateTime::currentMSecsSinceEpoch()) + 3000);
        const double serverCpu = serverCpuSeconds(serverPid) - serverCpuStart;
        const double runSeconds = double(run.elapsed()) / 1000.0;

        // Stopped, each engine closes its device and its FIFO ends.
        db.close();
        for (Watched* w : [&] {
                 std::vector<Watched*> all{&plain};
                 for (auto& p : players)
                     all.push_back(p.get());
                 return all;
             }()) {
            w->engine->process.terminate();
        }
        QString listed;
        plain.engine->process.waitForFinished(15000);
        plain.ear->join();
        const std::vector<double> plainDelays =
            plain.ear->delays(dueUs.data(), kBells, false, &listed);
        std::fprintf(stderr, "plain engine, start delays (ms):%s\n", qPrintable(listed));
        std::vector<double> playerDelays, playerMedians;
        for (size_t i = 0; i < players.size(); ++i) {
            players[i]->engine->process.waitForFinished(15000);
            players[i]->ear->join();
            listed.clear();
            const std::vector<double> d =
                players[i]->ear->delays(dueUs.data(), kBells, false, &listed);
            std::fprintf(stderr,
                         "player %zu: ready %.0f ms, idle CPU %.2f %%, start delays (ms):%s\n", i,
                         readyMs[i], idle[i], qPrintable(listed));
            playerDelays.insert(playerDelays.end(), d.begin(), d.end());
            if (!d.empty())
                playerMedians.push_back(median(d));
        }

        state.SetIterationTime(median(every) / 1000.0);
        state.counters["sync_median_ms"] = median(each);
        state.counters["sync_max_ms"] = maximum(each);
        state.counters["all_players_median_ms"] = median(every);
        state.counters["all_players_max_ms"] = maximum(every);
        state.counters["not_applied"] = missing;
        state.counters["server_cpu_s"] = serverCpu;
        state.counters["server_cpu_percent"] = serverCpu * 100.0 / runSeconds;
        state.counters["run_s"] = runSeconds;
        state.counters["ready_median_ms"] = median(readyMs);
        state.counters["ready_max_ms"] = maximum(readyMs);
        state.counters["idle_cpu_percent_median"] = median(idle);
        state.counters["idle_cpu_percent_max"] = maximum(idle);
        state.counters["plain_idle_cpu_percent"] = plainIdle;
        state.counters["delay_median_ms"] = median(playerDelays);
        state.counters["delay_max_ms"] = maximum(playerDelays);
        state.counters["plain_delay_median_ms"] = median(plainDelays);
        state.counters["plain_delay_max_ms"] = maximum(plainDelays);
        state.counters["bells_missed"] =
            double((kPlayers + 1) * kBells) - double(playerDelays.size() + plainDelays.size());
        double load[1] = {0};
        if (getloadavg(load, 1) == 1)
            state.counters["load1"] = load[0];
        state.SetLabel(QStringLiteral("%1 players").arg(kPlayers).toStdString());
    }
}
BENCHMARK(BM_Campus)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
