// Start-up: the data folder, the one-program-per-data-folder guard, the message boxes, the
// platform layers (clock, sound, power) and the main window.

#include "app/BackupCommand.h"
#include "app/CentralCommand.h"
#include "app/CentralPlayer.h"
#include "app/Commands.h"
#include "app/ExchangeCommand.h"
#include "app/PreviewCommand.h"
#include "app/UserCommand.h"
#include "central/CentralSync.h"
#include "central/CentralWriter.h"
#include "core/Clock.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"
#include "platform/DesktopNotifier.h"
#include "platform/EngineCampus.h"
#include "platform/EngineCentralSchedule.h"
#include "platform/EngineInterface.h"
#include "platform/EngineLink.h"
#include "platform/EngineStatus.h"
#include "platform/QuitOnSignal.h"
#include "platform/SdlAudioOutput.h"
#include "platform/ShutdownTool.h"
#include "platform/SingleInstance.h"
#include "platform/web/WebService.h"
#include "ui/Boxes.h"
#include "ui/QtTranslations.h"
#include "ui/SilentOutputs.h"
#include "ui/WidgetPrompter.h"
#include "ui/ufrmMain.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

void ShowMainWindow(TfrmMain& window) {
    // Restored, the window has its design size centred on the screen; it opens maximised.
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.center() - window.rect().center());
    window.showMaximized();
    // Without a window manager nothing maximises it: fill the screen then.
    QTimer::singleShot(500, &window, [&window] {
        const QRect available = window.screen()->availableGeometry();
        if (window.isMaximized() && window.frameGeometry().width() < available.width() - 40)
            window.setGeometry(available);
    });
}

// A window over the engine another process runs without one; closing it leaves that engine
// running.
int RunAttachedWindow(EngineClient& engine) {
    QuitOnTerminationSignals();
    WidgetPrompter prompter;
    const UseBoxPrompter boxes(prompter);
    SystemClock clock;
    SilentAudioOutput audio;
    NoPowerControl power;
    // The window's own engine reads the lists from the same file as the running one.
    const std::unique_ptr<Database> database = Database::ForDataFolder();
    int result = 0;
    {
        TfrmMain window(clock, audio, power, *database, prompter, engine);
        prompter.setParentWidget(&window);
        // The engine's player keeps the copy; this window's edits go to the server: through
        // the engine when it follows a central schedule (started with --central or [Central]),
        // else by [Central] of the settings.
        CentralPlayerConfig central;
        QString centralError;
        std::unique_ptr<CentralSchedule> writer;
        if (EngineCentralSchedule::EngineFollowsCentral(engine)) {
            writer = std::make_unique<EngineCentralSchedule>(engine);
            SetCentralSchedule(writer.get());
            window.setCampusReader(EngineCampusReader(engine));
        } else if (CentralPlayerConfigFor(*database, {}, &central, &centralError)) {
            writer = std::make_unique<CentralWriter>(CentralWriterConfig{
                central.connInfo, central.zone, central.localPath, central.localKey, LogLine});
            SetCentralSchedule(writer.get());
            window.setCampusReader(CampusReaderFor(central.connInfo));
        } else if (!centralError.isEmpty()) {
            LogLine(centralError);
        }
        ShowMainWindow(window);
        result = QApplication::exec();
        SetCentralSchedule(nullptr);
        prompter.setParentWidget(nullptr);
    }
    database->close();
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    // Before any Qt object: these two need no display and touch nothing.
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0)
        return PrintHelp();
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0)
        return PrintVersion();
    if (argc > 1 && std::strcmp(argv[1], "--headless") == 0)
        return RunHeadless(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--status") == 0)
        return RunStatus(argc, argv);
    if (IsPreviewCommand(argc, argv))
        return RunPreviewCommand(argc, argv);
    if (IsBackupCommand(argc, argv))
        return RunBackupCommand(argc, argv);
    if (IsExchangeCommand(argc, argv))
        return RunExchangeCommand(argc, argv);
    if (IsAddUserCommand(argc, argv))
        return RunAddUserCommand(argc, argv);
    if (IsCentralInitCommand(argc, argv))
        return RunCentralInitCommand(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("timingplaymusic"));
    // No display name: the platform would add it to every window and box title.
    if (InstallQtTranslations().isEmpty())
        std::fprintf(stderr, "timingplaymusic: Qt's Chinese translations (qt6-translations-l10n) "
                             "are missing; standard dialogs stay in English.\n");
    QApplication::setDesktopFileName(QStringLiteral("timingplaymusic"));
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("DejaVu Sans")});
    QApplication::setFont(font);

    // A fixed data folder for this run (several installations, tests); else the automatic one.
    ApplyDataFolderSetting();

    // Two programs on one data folder would play every plan twice: a later start brings the
    // running program's window to the front, or opens a window attached to a windowless one.
    SingleInstance guard(DataFolder());
    if (!guard.tryStart()) {
        EngineClient engine;
        QString error;
        if (engine.connectTo(DataFolder(), 3000, &error) && !engine.replica()->hasWindow())
            return RunAttachedWindow(engine);
        EngineReplica* running = engine.live();
        if (running)
            running->activate();
        const bool told = running || guard.notifyRunning(1000);
        std::fprintf(
            stderr, "%s\n",
            qPrintable(
                QStringLiteral("timingplaymusic: already running for data folder "
                               "%1; %2")
                    .arg(QDir::toNativeSeparators(DataFolder()),
                         told ? QStringLiteral("its window was brought to the "
                                               "front.")
                              : QStringLiteral("no window of it answered (%1).").arg(error))));
        return 0;
    }

    QuitOnTerminationSignals();

    WidgetPrompter prompter;
    const UseBoxPrompter boxes(prompter);

    SystemClock clock;
    SdlAudioOutput audio;
    ShutdownTool power;
    const std::unique_ptr<Database> database = Database::ForDataFolder();
    int result = 0;
    {
        TfrmMain window(clock, audio, power, *database, prompter);
        prompter.setParentWidget(&window);
        // Problems of the timed paths also reach the desktop's notifications, when it has them.
        DesktopNotifier notifier(kProductTitle);
        notifier.watch(window.messageCenter());
        QObject::connect(&guard, &SingleInstance::activationRequested, &window,
                         &TfrmMain::bringToFront);
        // The status command (and later starts) reach this engine through its socket.
        EngineStatus status(window.engine(), true, window.nextPlan());
        QObject::connect(&status, &EngineStatus::activationRequested, &window,
                         &TfrmMain::bringToFront);
        EngineServer server;
        QString serverError;
        if (!server.listen(DataFolder(), &status, &serverError))
            std::fprintf(stderr, "timingplaymusic: status socket unavailable: %s\n",
                         qPrintable(serverError));
        // The web page, when the settings ask for it, restarted when they change; its problems
        // go to standard error. "系统设置" shows where it is served.
        window.followStatus(status);
        // The central schedule of [Central], when this engine follows one (see --headless).
        QString centralError;
        std::unique_ptr<CentralPlayer> central =
            CentralPlayer::For(*database, QStringList(), status, &centralError);
        if (central) {
            central->start();
            window.setCampusReader(central->campusReader());
        } else if (!centralError.isEmpty()) {
            LogLine(centralError);
        }
        WebService web(window.engine(), status);
        if (central)
            web.setCampusReader(central->campusReader());
        StartWebPage(web, {}, [](const QString& line) {
            std::fprintf(stderr, "timingplaymusic: %s\n", qPrintable(line));
        });
        ShowMainWindow(window);
        result = app.exec();
        prompter.setParentWidget(nullptr);
    }
    database->close();
    return result;
}
