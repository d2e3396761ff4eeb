// Time from start to the first shown main window with many stored plans: opening and keying the
// database, creating the window with its lists, loading every list and painting the window.

#include "core/Clock.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanData.h"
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

// count plans spread over the four kinds and the seconds of the day, a few holidays and a
// day's worth of log rows, written in one transaction.
void seedDatabase(int count) {
    OpenDatabase();
    ExecuteSQL(QStringLiteral("begin"));
    const QString insertPlan =
        SqlLines({QStringLiteral(" insert into tb_Plan (PlanType, Status, PlanName, PlayDate, "
                                 "BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"),
                  QStringLiteral(" values (?,?,?,?,?,?,?,?,?)")});
    const QString kinds[] = {KindText(PlanKind::Once), KindText(PlanKind::Day),
                             KindText(PlanKind::Week), KindText(PlanKind::Month)};
    const QString playDates[] = {QStringLiteral("2024-05-01"), QStringLiteral("每天"),
                                 QStringLiteral("周一、三、五"), QStringLiteral("每月 15 号")};
    for (int i = 0; i < count; ++i) {
        const int kind = i % 4;
        const QTime begin = QTime(0, 0).addSecs((i * 37) % 86000);
        ExecuteSQL(insertPlan,
                   {kinds[kind], i % 7 ? StatusText(Status::Enabled) : StatusText(Status::Disabled),
                    QStringLiteral("计划 %1").arg(i), playDates[kind],
                    begin.toString(QStringLiteral("HH:mm:ss")),
                    begin.addSecs(300).toString(QStringLiteral("HH:mm:ss")),
                    QStringLiteral("/srv/music/%1.mp3").arg(i % 50), UnlimitedText(),
                    UnlimitedText()});
    }
    const QString insertHoliday = QStringLiteral(
        " insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate) values (?,?,?,?)");
    for (int i = 0; i < 20; ++i)
        ExecuteSQL(insertHoliday,
                   {QStringLiteral("假期 %1").arg(i), StatusText(Status::Enabled),
                    QStringLiteral("2030-01-%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                    QStringLiteral("2030-01-%1").arg(i + 2, 2, 10, QLatin1Char('0'))});
    const QString insertLog = SqlLines(
        {QStringLiteral(" insert into tb_Log (CreateTime, PlanType, Status, PlanName, PlayDate, "
                        "BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate)"),
         QStringLiteral(" values (?,?,?,?,?,?,?,?,?,?)")});
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    for (int i = 0; i < 200; ++i)
        ExecuteSQL(insertLog,
                   {today + QStringLiteral(" 08:00:00"), KindText(PlanKind::Day),
                    StatusText(Status::Done), QStringLiteral("计划 %1").arg(i),
                    QStringLiteral("每天"), QStringLiteral("08:00:00"), QStringLiteral("08:05:00"),
                    QStringLiteral("/srv/music/1.mp3"), UnlimitedText(), UnlimitedText()});
    ExecuteSQL(QStringLiteral("commit"));
    CloseAllDatabases();
}

void waitShown(QWidget& window) {
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The first paint of the exposed window.
    QCoreApplication::processEvents();
}

void BM_StartupToShownWindow(benchmark::State& state) {
    QTemporaryDir dir;
    SetDataFolderOverride(dir.path());
    seedDatabase(static_cast<int>(state.range(0)));
    SystemClock clock;
    NoPower power;
    for (auto _ : state) {
        // Everything a start does after the application object exists, from a closed database.
        auto audio = std::make_unique<SdlAudioOutput>();
        auto window = std::make_unique<TfrmMain>(clock, *audio, power);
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
