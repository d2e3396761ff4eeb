// Bursts of one-time plans: 10,000 due within one minute, and 2,000 due in the same second.
// Each plan that comes due writes its status; the scheduler ticks once a second (fake clock,
// database on disk) with the player attached, as in the running program. Reported per run:
// the longest tick (the interface thread is busy for that long at a time), how many plans were
// queued, and how many were not in the queue at the end of the tick of their second ("late").

#include "FakeAudioOutput.h"
#include "FakeClock.h"
#include "TestDatabase.h"
#include "TestReporter.h"
#include "core/model/RunLog.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/playback/Player.h"
#include "core/schedule/Scheduler.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

const QString kMusic = QStringLiteral("/music/bell.mp3");
const QDate kDay(2024, 5, 1);
const QTime kFirst(8, 0, 0);

// n one-time plans for kDay, spread evenly over `seconds` seconds from kFirst; returns how
// many start in each of those seconds.
std::vector<int> storePlans(int n, int seconds) {
    std::vector<int> perSecond(seconds, 0);
    ExecuteSQL(QStringLiteral("begin"));
    const QString sql = QStringLiteral(
        " insert into tb_Plan (PlanType, Status, PlanName, PlayDate, BeginTime, EndTime, "
        "MusicUrl, LimitBeginDate, LimitEndDate) values (?,?,?,?,?,?,?,?,?) ");
    for (int i = 0; i < n; ++i) {
        const int s = int(qint64(i) * seconds / n);
        ++perSecond[s];
        const QTime begin = kFirst.addSecs(s);
        InsertSQL(sql,
                  {KindText(PlanKind::Once), StatusText(Status::Enabled),
                   QStringLiteral("计划%1").arg(i), kDay.toString(QStringLiteral("yyyy-MM-dd")),
                   begin.toString(QStringLiteral("HH:mm:ss")),
                   begin.addSecs(3600).toString(QStringLiteral("HH:mm:ss")), kMusic,
                   UnlimitedText(), UnlimitedText()});
    }
    ExecuteSQL(QStringLiteral("commit"));
    return perSecond;
}

void runBurst(benchmark::State& state, int n, int seconds) {
    double longestMs = 0, queued = 0, late = 0;
    std::vector<double> ticks;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        SetDataFolderOverride(dir.path());
        CloseAllDatabases();
        OpenDatabase();
        const std::vector<int> perSecond = storePlans(n, seconds);
        PlanLists lists{TestDb()};
        GetPlanList(lists.once, PlanKind::Once);
        FakeClock clock(QDateTime(kDay, kFirst.addSecs(-2)));
        FakeAudioOutput audio;
        audio.lengths.insert(kMusic, 3600 * 1000);
        StderrPrompter prompter;
        TestReporter messages(clock, prompter);
        RunLog runLog(lists, clock, messages.reporter);
        Player player(lists, audio, clock, runLog, messages.reporter);
        Scheduler scheduler(lists, clock, messages.reporter, &player);
        scheduler.tmrCheckPlanTimer(); // the first tick, before the burst
        state.ResumeTiming();

        int expected = 0;
        for (int s = -1; s <= seconds + 1; ++s) {
            clock.set(QDateTime(kDay, kFirst.addSecs(s).addMSecs(5)));
            QElapsedTimer busy;
            busy.start();
            scheduler.tmrCheckPlanTimer();
            longestMs = std::max(longestMs, busy.nsecsElapsed() / 1e6);
            ticks.push_back(busy.nsecsElapsed() / 1e6);
            if (s >= 0 && s < seconds)
                expected += perSecond[s];
            late = std::max(late, double(expected - lists.playing.RowCount()));
        }
        queued = lists.playing.RowCount();

        state.PauseTiming();
        CloseAllDatabases();
        SetDataFolderOverride({});
        state.ResumeTiming();
    }
    std::sort(ticks.begin(), ticks.end());
    state.counters["median_tick_ms"] = ticks[ticks.size() / 2];
    state.counters["longest_tick_ms"] = longestMs;
    state.counters["queued"] = queued;
    state.counters["late"] = late;
}

void BM_TenThousandWithinOneMinute(benchmark::State& state) {
    runBurst(state, 10000, 60);
}
BENCHMARK(BM_TenThousandWithinOneMinute)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TwoThousandInOneSecond(benchmark::State& state) {
    runBurst(state, 2000, 1);
}
BENCHMARK(BM_TwoThousandInOneSecond)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
