// The day preview with 10,000 plans (goal: under 50 ms), and the next-plan update after a
// change of a plan list (goal: under 5 ms). With rules: 500 day rules, the day a make-up day
// run as Monday with an exam schedule, a third of the recurring plans in that schedule (the
// regular ones are listed as held back by the rule; goal: under 10 ms).
//
// The plans are split evenly over the four lists (one-time plans all on the previewed day,
// weekly and monthly plans due that day), start times spread over the whole day, each a
// 30-second span with a 20-second music, so the queue holds no long chains. The music lengths
// come from a table, as a cache of known files answers them in the program.

#include "DayRuleSeeding.h"
#include "FakeClock.h"
#include "TestDatabase.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/DayPreview.h"
#include "core/schedule/NextPlan.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>

namespace {

const QDate kDay(2024, 5, 1);

struct Setup {
    PlanLists lists{TestDb()};
    QHash<QString, qint64> lengths;
    MusicLengthFn length = [this](const QString& path, QString* error) -> qint64 {
        const auto it = lengths.constFind(path);
        if (it != lengths.constEnd())
            return *it;
        *error = QStringLiteral("not found");
        return kMusicFileMissing;
    };

    Setup(int n, int rules) {
        if (rules > 0)
            lists.rules.Assign(MakeDayRules(rules, kDay, true));
        for (int f = 0; f < 50; ++f)
            lengths.insert(QStringLiteral("/music/%1.mp3").arg(f), 20000);
        const PlanKind kinds[] = {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month};
        for (int k = 0; k < 4; ++k) {
            const int count = n / 4 + (k < n % 4 ? 1 : 0);
            std::vector<Plan> plans(count);
            for (int i = 0; i < count; ++i) {
                const int number = i * 4 + k;
                const QTime begin = QTime(0, 0).addSecs(int(qint64(number) * 86000 / n));
                Plan& p = plans[i];
                p.id = number + 1;
                p.kind = kinds[k];
                p.status = Status::Enabled;
                p.name = QStringLiteral("plan %1").arg(number);
                p.playDate = kDay;
                p.weekdays = WeekdayBit(1) | WeekdayBit(3) | WeekdayBit(5);
                p.monthDay = 1;
                p.begin = begin;
                p.end = begin.addSecs(30);
                p.music = QStringLiteral("/music/%1.mp3").arg(number % 50);
                if (rules > 0 && k > 0 && i % 3 == 0)
                    p.schedule = QStringLiteral("考试");
            }
            lists.ForKind(kinds[k]).Assign(std::move(plans));
        }
    }
};

void BM_PreviewDay(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const DayPreview day = PreviewDay(setup.lists, kDay, setup.length);
        benchmark::DoNotOptimize(day.rows.size());
    }
}
BENCHMARK(BM_PreviewDay)
    ->Args({10000, 0})
    ->Args({10000, 500})
    ->ArgNames({"plans", "rules"})
    ->Unit(benchmark::kMillisecond);

// One plan of the daily list changes (as an edit's reload would), then the update the window
// makes: the day is worked out again and the next plan found.
void BM_NextPlanAfterListChange(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    FakeClock clock(QDateTime(kDay, QTime(12, 0, 0)));
    NextPlan next(setup.lists, clock, setup.length);
    next.Update();
    int flip = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("renamed %1").arg(++flip);
        setup.lists.day.Update(0, [&name](Plan& p) { p.name = name; });
        next.Update();
        benchmark::DoNotOptimize(next.secondsToGo());
    }
}
BENCHMARK(BM_NextPlanAfterListChange)
    ->Args({10000, 0})
    ->Args({10000, 500})
    ->ArgNames({"plans", "rules"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
