// Helper process of the crash-safety test: writes plans, plan updates and run-log rows through
// the program's own database calls, and after each call has returned prints one line naming
// what was written. The test kills it at random moments; every printed line is a promise that
// the row is stored.
//
//   crash_writer DATAFOLDER RUN          write until killed
//   crash_writer DATAFOLDER RUN COUNT    write COUNT rounds, then exit
//   crash_writer DATAFOLDER RUN step     write one round per line read from standard input,
//                                        then print "D <i>" and wait (the program at rest)
//   crash_writer DATAFOLDER lock MS      hold the database's write lock for MS milliseconds
//   crash_writer DATAFOLDER engine       run the scheduler and player on the real clock, timers
//                                        as in the program, with music that plays nothing
//                                        (every file lasts 3 s); "S <name>" when a plan starts
//
// Lines: "P <run> <i>" plan "r<run>-p<i>" inserted; "U <run> <n>" plan "r<run>-p0" has status
// "u<n>"; "L <run> <i>" log row for plan "r<run>-p<i>" inserted; "LOCKED" when the lock is held.

#include "FakeAudioOutput.h"
#include "TestDatabase.h"
#include "TestReporter.h"
#include "core/Clock.h"
#include "core/model/RunLog.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/playback/Player.h"
#include "core/schedule/RunWatch.h"
#include "core/schedule/Scheduler.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// One write(2) per line: a line is either printed whole or not at all.
void say(const QByteArray& line) {
    const QByteArray out = line + '\n';
    if (::write(STDOUT_FILENO, out.constData(), size_t(out.size())) != out.size())
        std::_Exit(3);
}

[[noreturn]] void fail(const QString& why) {
    std::fprintf(stderr, "crash_writer: %s\n", qPrintable(why));
    std::_Exit(2);
}

int holdLock(int ms) {
    const DbResult begun = ExecuteSQL(QStringLiteral("BEGIN IMMEDIATE"));
    if (!begun)
        fail(begun.error());
    say("LOCKED");
    QThread::msleep(ms);
    const DbResult end = ExecuteSQL(QStringLiteral("COMMIT"));
    if (!end)
        fail(end.error());
    return 0;
}

int runEngine(QCoreApplication& app) {
    PlanLists lists{TestDb()};
    SystemClock clock;
    FakeAudioOutput audio;
    StderrPrompter prompter;
    TestReporter messages(clock, prompter);
    RunLog log(lists, clock, messages.reporter);
    Player player(lists, audio, clock, log, messages.reporter);
    Scheduler scheduler(lists, clock, messages.reporter, &player);
    RunWatch watch(lists, scheduler, log);
    QString error;
    for (PlanKind kind : {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month}) {
        PlanTable& list = lists.ForKind(kind);
        if (!GetPlanList(list, kind, &error))
            fail(error);
        for (int row = 0; row < list.RowCount(); ++row)
            audio.lengths.insert(list.At(row).music, 3000);
    }
    GetHolidayList(lists.holiday);
    GetOncePlayingList(lists.playing);
    watch.Start();
    QObject::connect(&lists.playing, &QAbstractItemModel::dataChanged, &app, [&lists] {
        if (lists.playing.HeadStatus() == Status::Playing)
            say("S " + lists.playing.At(0).plan.name.toUtf8());
    });
    QTimer check, playing, countDown;
    check.setTimerType(Qt::PreciseTimer);
    check.setSingleShot(true);
    QObject::connect(&check, &QTimer::timeout, &app, [&] {
        scheduler.tmrCheckPlanTimer();
        check.start(scheduler.msecsToNextSecondBoundary());
    });
    QObject::connect(&playing, &QTimer::timeout, &player, &Player::tmrCheckPlayingTimer);
    QObject::connect(&countDown, &QTimer::timeout, &player, &Player::tmrMusicPlayTimeTimer);
    check.start(0);
    playing.start(333);
    countDown.start(1000);
    say("READY");
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        fail(QStringLiteral("usage: crash_writer DATAFOLDER RUN [COUNT] | DATAFOLDER lock MS"));
    SetDataFolderOverride(QString::fromLocal8Bit(argv[1]));
    const QByteArray run = argv[2];
    if (const DbResult opened = OpenDatabase(); !opened)
        fail(opened.error());
    {
        if (run == "lock")
            return holdLock(argc > 3 ? std::atoi(argv[3]) : 1000);
        if (run == "engine")
            return runEngine(app);

        const bool step = argc > 3 && QByteArray(argv[3]) == "step";
        const long count = argc > 3 && !step ? std::atol(argv[3]) : -1;
        PlanLists lists{TestDb()};
        SystemClock clock;
        StderrPrompter prompter;
        TestReporter messages(clock, prompter);
        RunLog log(lists, clock, messages.reporter);
        const QString insertPlan = SqlLines(
            {QStringLiteral(" insert into tb_Plan (PlanType, Status, PlanName, PlayDate, "),
             QStringLiteral(" BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate) "),
             QStringLiteral(" values(?,?,?,?,?,?,?,?,?)")});
        const QString updateStatus = SqlLines({QStringLiteral(" update tb_Plan set Status = ? "),
                                               QStringLiteral(" where PlanName = ? ")});
        const QString first = QStringLiteral("r%1-p0").arg(QString::fromLatin1(run));
        long updates = 0;
        for (long i = 0; count < 0 || i < count; ++i) {
            char line[16];
            if (step && !std::fgets(line, sizeof line, stdin))
                return 0; // the test closed our input
            Plan plan;
            plan.kind = PlanKind::Day;
            plan.status = Status::Enabled;
            plan.name = QStringLiteral("r%1-p%2").arg(QString::fromLatin1(run)).arg(i);
            plan.begin = QTime(8, 0);
            plan.end = QTime(8, 5);
            plan.music = QStringLiteral("/音乐/铃声 %1.mp3").arg(i);
            SqlParams fields;
            for (const QString& field : PlanFields(plan))
                fields << field;
            if (!InsertSQL(insertPlan, fields))
                fail(QStringLiteral("insert failed"));
            say("P " + run + ' ' + QByteArray::number(qlonglong(i)));
            if (i % 3 == 0) {
                ++updates;
                if (!UpdateSQL(updateStatus, {QStringLiteral("u%1").arg(updates), first}))
                    fail(QStringLiteral("update failed"));
                say("U " + run + ' ' + QByteArray::number(qlonglong(updates)));
            }
            if (!log.WriteRunLog(plan, Status::Done))
                fail(QStringLiteral("log failed"));
            say("L " + run + ' ' + QByteArray::number(qlonglong(i)));
            if (step)
                say("D " + run + ' ' + QByteArray::number(qlonglong(i)));
        }
    }
    return 0;
}
