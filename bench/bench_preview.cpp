// The day preview with 10,000 plans (goal: under 50 ms), and the next-plan update after a
// change of a plan list (goal: under 5 ms).
//
// The plans are split evenly over the four lists (one-time plans all on the previewed day,
// weekly and monthly plans due that day), start times spread over the whole day, each a
// 30-second span with a 20-second music, so the queue holds no long chains. The music lengths
// come from a table, as a cache of known files answers them in the program.

#include "FakeClock.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/DayPreview.h"
#include "core/schedule/NextPlan.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>

namespace {

const QDate kDay(2024, 5, 1);

struct Setup {
    PlanLists lists;
    QHash<QString, qint64> lengths;
    MusicLengthFn length = [this](const QString& path, QString* error) -> qint64 {
        const auto it = lengths.constFind(path);
        if (it != lengths.constEnd())
            return *it;
        *error = QStringLiteral("not found");
        return kMusicFileMissing;
    };

    explicit Setup(int n) {
        for (int f = 0; f < 50; ++f)
            lengths.insert(QStringLiteral("/music/%1.mp3").arg(f), 20000);
        TVirtualTreeAdapter* targets[] = {&lists.once, &lists.day, &lists.week, &lists.month};
        const QString playDates[] = {kDay.toString(QStringLiteral("yyyy-MM-dd")), kPlayDateEveryDay,
                                     QStringLiteral("周一、三、五"), QStringLiteral("每月 1 号")};
        const QString types[] = {kPlanTypeOnce, kPlanTypeDay, kPlanTypeWeek, kPlanTypeMonth};
        for (int k = 0; k < 4; ++k) {
            TVirtualTreeAdapter& list = *targets[k];
            const int count = n / 4 + (k < n % 4 ? 1 : 0);
            list.BeginUpdate();
            list.AddRow(count);
            for (int i = 0; i < count; ++i) {
                const int plan = i * 4 + k;
                const QTime begin = QTime(0, 0).addSecs(int(qint64(plan) * 86000 / n));
                auto& v = list.GetNodeOnRow(i)->value;
                v[kPlanCellNo] = QString::number(i + 1);
                v[kPlanCellId] = QString::number(plan + 1);
                v[kPlanCellType] = types[k];
                v[kPlanCellStatus] = kStatusEnabled;
                v[kPlanCellName] = QStringLiteral("plan %1").arg(plan);
                v[kPlanCellPlayDate] = playDates[k];
                v[kPlanCellBegin] = begin.toString(QStringLiteral("HH:mm:ss"));
                v[kPlanCellEnd] = begin.addSecs(30).toString(QStringLiteral("HH:mm:ss"));
                v[kPlanCellMusic] = QStringLiteral("/music/%1.mp3").arg(plan % 50);
                v[kPlanCellLimitBegin] = kUnlimited;
                v[kPlanCellLimitEnd] = kUnlimited;
            }
            list.EndUpdate();
        }
    }
};

void BM_PreviewDay(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const DayPreview day = PreviewDay(setup.lists, kDay, setup.length);
        benchmark::DoNotOptimize(day.rows.size());
    }
}
BENCHMARK(BM_PreviewDay)->Arg(10000)->Unit(benchmark::kMillisecond);

// One cell of the daily list changes (as an edit's reload would), then the update the window
// makes: the day is worked out again and the next plan found.
void BM_NextPlanAfterListChange(benchmark::State& state) {
    Setup setup(static_cast<int>(state.range(0)));
    FakeClock clock(QDateTime(kDay, QTime(12, 0, 0)));
    NextPlan next(setup.lists, clock, setup.length);
    next.Update();
    int flip = 0;
    for (auto _ : state) {
        setup.lists.day.SetCell(kPlanCellName, 0, QStringLiteral("renamed %1").arg(++flip));
        next.Update();
        benchmark::DoNotOptimize(next.secondsToGo());
    }
}
BENCHMARK(BM_NextPlanAfterListChange)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
