// The scheduler's cost for one evaluated second, by the number of enabled plans.
//
// The plans are split evenly over the daily, weekly (every day) and monthly (every day of the
// month) lists, with start times spread over the whole day, so that at 100,000 plans about one
// plan comes due in every second. A player with an output that plays nothing is attached, so
// each tick includes the same-tick start of a queued plan and the preload look-ahead.
//
// The ...WithRules cases add 500 day rules, one of which makes the evaluated day a make-up
// working day run as Monday: the same plans come due, each judged by the day's rules.

#include "DayRuleSeeding.h"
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

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString kMusic = QStringLiteral("/music/bell.mp3");

struct Setup {
    PlanLists lists{TestDb()};
    FakeClock clock{QDateTime(QDate(2024, 5, 1), QTime(0, 0, 0))};
    FakeAudioOutput audio;
    StderrPrompter prompter;
    TestReporter messages{clock, prompter};
    RunLog runLog{lists, clock, messages.reporter};
    Player player{lists, audio, clock, runLog, messages.reporter};
    Scheduler scheduler{lists, clock, messages.reporter, &player};

    // n plans whose start seconds are spread evenly over [0, daySeconds), and day rules.
    Setup(int n, int daySeconds, int rules = 0) {
        if (rules > 0)
            lists.rules.Assign(MakeDayRules(rules, QDate(2024, 5, 1), false));
        audio.lengths.insert(kMusic, 60000);
        const PlanKind kinds[] = {PlanKind::Day, PlanKind::Week, PlanKind::Month};
        for (int k = 0; k < 3; ++k) {
            const int count = n / 3 + (k < n % 3 ? 1 : 0);
            std::vector<Plan> plans(count);
            for (int i = 0; i < count; ++i) {
                const int number = i * 3 + k;
                const int second = int(qint64(number) * daySeconds / n);
                const QTime begin = QTime(0, 0).addSecs(second);
                Plan& p = plans[i];
                p.id = number + 1;
                p.kind = kinds[k];
                p.status = Status::Enabled;
                p.name = QStringLiteral("plan %1").arg(number);
                p.weekdays = 0x7f; // every day
                p.monthDay = 1;
                p.begin = begin;
                p.end = begin.addSecs(30);
                p.music = kMusic;
            }
            lists.ForKind(kinds[k]).Assign(std::move(plans));
        }
    }

    // Back to an idle player and an empty queue (not timed).
    void reset() {
        player.StopPlaying();
        lists.playing.Clear();
        audio.calls.clear();
    }
};

QTemporaryDir& dataFolder() {
    static QTemporaryDir dir;
    return dir;
}

// One tick per evaluated second, the clock moving on a second each time, plans coming due.
void BM_EvaluateSecond(benchmark::State& state) {
    Setup s(int(state.range(0)), 86400, int(state.range(1)));
    s.clock.set(QDateTime(QDate(2024, 5, 1), QTime(6, 0, 0, 5)));
    s.scheduler.tmrCheckPlanTimer(); // builds the indexes
    qint64 queued = 0;
    for (auto _ : state) {
        s.clock.advance(1000);
        s.scheduler.tmrCheckPlanTimer();
        state.PauseTiming();
        queued += s.lists.playing.RowCount();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["queued_per_second"] = double(queued) / double(state.iterations());
}
BENCHMARK(BM_EvaluateSecond)
    ->Args({100, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 500})
    ->ArgNames({"plans", "rules"})
    ->Unit(benchmark::kMicrosecond);

// The same, in seconds where no plan is due (all plans start before 11:00; a jump over the
// night still evaluates the five seconds before noon).
void BM_EvaluateSecondNoneDue(benchmark::State& state) {
    Setup s(int(state.range(0)), 39600);
    s.clock.set(QDateTime(QDate(2024, 5, 1), QTime(12, 0, 0, 5)));
    s.scheduler.tmrCheckPlanTimer();
    for (auto _ : state) {
        s.clock.advance(1000);
        if (s.clock.now().time().hour() < 12) // past midnight: on to the next afternoon
            s.clock.advance(12 * 3600 * 1000);
        s.scheduler.tmrCheckPlanTimer();
    }
    if (s.lists.playing.RowCount() != 0)
        state.SkipWithError("a plan came due");
}
BENCHMARK(BM_EvaluateSecondNoneDue)
    ->Arg(100)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// The first evaluated second after a change of the daily list: its index is rebuilt.
void BM_EvaluateSecondAfterListChange(benchmark::State& state) {
    Setup s(int(state.range(0)), 86400, int(state.range(1)));
    s.clock.set(QDateTime(QDate(2024, 5, 1), QTime(6, 0, 0, 5)));
    s.scheduler.tmrCheckPlanTimer();
    for (auto _ : state) {
        state.PauseTiming();
        s.reset();
        s.lists.day.Update(0, [](Plan& p) { p.begin = QTime(0, 0); }); // an edited plan
        state.ResumeTiming();
        s.clock.advance(1000);
        s.scheduler.tmrCheckPlanTimer();
    }
}
BENCHMARK(BM_EvaluateSecondAfterListChange)
    ->Args({100, 0})
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 500})
    ->ArgNames({"plans", "rules"})
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SetDataFolderOverride(dataFolder().path()); // nothing is stored, but never the real folder
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
