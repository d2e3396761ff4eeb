// Filling plan lists from the database, sorting a list, and one statement on the kept
// connection.
#include "TestDatabase.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// A data folder whose database holds `count` daily plans.
struct Database {
    // The temporary folder is built before the constructor body runs and is removed only after the
    // destructor body has closed the databases in it.
    QTemporaryDir dir;
    explicit Database(int count) {
        SetDataFolderOverride(dir.path());
        // Any connection left open on an earlier folder is dropped first, so that OpenDatabase
        // opens the database in this temporary folder.
        CloseAllDatabases();
        OpenDatabase();
        // Every insert runs in one transaction, committed after the loop, rather than each
        // committing on its own.
        ExecuteSQL("begin");
        const QString sql = " insert into tb_Plan (PlanType, Status, PlanName, PlayDate, "
                            "BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) "
                            "values (?,?,?,?,?,?,?,?,?) ";
        for (int i = 0; i < count; ++i) {
            // Begin times wrap every 86,000 rows, so they stay within one day. For example, i =
            // 3725 gives "01:02:05", and the 100,000-row case repeats times.
            const int s = i % 86000;
            const QString begin = QStringLiteral("%1:%2:%3")
                                      .arg(s / 3600, 2, 10, QLatin1Char('0'))
                                      .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                                      .arg(s % 60, 2, 10, QLatin1Char('0'));
            // The values follow the column order of the insert statement.
            InsertSQL(sql, {KindText(PlanKind::Day), StatusText(Status::Enabled),
                            QStringLiteral("计划%1").arg(i), QStringLiteral("每天"), begin,
                            "23:59:59", "/music/bell.mp3", UnlimitedText(), UnlimitedText()});
        }
        ExecuteSQL("commit");
    }
    ~Database() {
        CloseAllDatabases();
        // The override is cleared only after the close, so later code goes back to the default
        // data folder.
        SetDataFolderOverride({});
    }
};

void BM_FillPlanListFromDatabase(benchmark::State& state) {
    Database db(static_cast<int>(state.range(0)));
    PlanTable list;
    for (auto _ : state) {
        // The same list is filled again on each iteration, and the rows counter reports the size
        // after the last fill.
        GetPlanList(list, PlanKind::Day);
        benchmark::DoNotOptimize(list.RowCount());
    }
    state.counters["rows"] = list.RowCount();
}
BENCHMARK(BM_FillPlanListFromDatabase)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

void BM_Sort10000Rows(benchmark::State& state) {
    PlanTable list;
    std::vector<Plan> plans(10000);
    for (int i = 0; i < 10000; ++i)
        plans[i].name = QStringLiteral("plan %1").arg((i * 7919) % 10007);
    list.Assign(std::move(plans));
    int column = kPlanCellName;
    for (auto _ : state) {
        // Each iteration clicks the same header on the list left by the previous click. Reading
        // the first cell keeps the result in use.
        list.HeaderClick(column, Qt::LeftButton);
        benchmark::DoNotOptimize(list.GetCell(kPlanCellName, 0));
    }
}
BENCHMARK(BM_Sort10000Rows)->Unit(benchmark::kMillisecond);

void BM_StatementOnKeptConnection(benchmark::State& state) {
    Database db(100);
    const QString sql = SqlLines({" update tb_Plan set ", " Status =?", " where  ID =?"});
    qint64 id = 1;
    for (auto _ : state) {
        UpdateSQL(sql, {StatusText(Status::Enabled), id});
        // The ids walk 1, 2, …, 100 and then back to 1.
        id = id % 100 + 1;
    }
}
BENCHMARK(BM_StatementOnKeptConnection)->Unit(benchmark::kMicrosecond);

// One run-log row as the player writes it, on a database of 100,000 plans, including the
// journal and disk syncs that make it survive a power cut.
void BM_LogWriteWithSync(benchmark::State& state) {
    Database db(100000);
    const QString sql = SqlLines({" insert into tb_Log (CreateTime, PlanType, Status, PlanName,",
                                  " PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate,",
                                  " LimitEndDate) values(?,?,?,?,?,?,?,?,?,?)"});
    // Each iteration appends one more row, so the log table grows during the run.
    for (auto _ : state)
        InsertSQL(sql, {"2024-05-01 08:05:00", KindText(PlanKind::Day), StatusText(Status::Done),
                        "计划1", QStringLiteral("每天"), "08:00:00", "08:05:00", "/music/bell.mp3",
                        UnlimitedText(), UnlimitedText()});
}
BENCHMARK(BM_LogWriteWithSync)->Unit(benchmark::kMillisecond);

void BM_QueryOnKeptConnection(benchmark::State& state) {
    Database db(100);
    for (auto _ : state) {
        // The flag is reset each time, so a true value from an earlier lookup cannot carry over.
        bool exists = false;
        benchmark::DoNotOptimize(
            RecordExists(" select ID from tb_Plan where ID = ? ", {50}, &exists));
        benchmark::DoNotOptimize(exists);
    }
}
BENCHMARK(BM_QueryOnKeptConnection)->Unit(benchmark::kMicrosecond);

void BM_OpenAndKey(benchmark::State& state) {
    // One plan is enough here, because the loop times only closing and reopening the database.
    Database db(1);
    for (auto _ : state) {
        CloseAllDatabases();
        OpenDatabase();
    }
}
BENCHMARK(BM_OpenAndKey)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // The application object exists before any benchmark runs and lasts until main returns.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
