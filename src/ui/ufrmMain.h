#pragma once

#include "core/Engine.h"
#include "core/model/uPlanLists.h"
#include "ui/EngineCommands.h"
#include "ui/EngineView.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class AttachedEngine;
class Database;
class AudioOutput;
struct CampusPlayer;
class EngineClient;
class EngineStatus;
class Clock;
class GridTreeView;
class MessageCenter;
class MessagePanel;
class NextPlan;
class NextPlanPanel;
class Player;
class PowerControl;
class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSlider;
class QSplitter;
class QTabWidget;
class QTimer;
class QUrl;
class QWidget;
class RunLog;
class Scheduler;
class ShutdownTick;
class TfrmSetting;
class PlanListMenus;
class ScheduleFilter;

// The product title and version shown in the caption and used for the desktop launcher.
inline const QString kProductTitle = QStringLiteral("澄岚定时播放音乐软件");
inline const QString kProductVersion = QStringLiteral("V2017.6");

// Holds the window's engine. As a base built before QMainWindow it is destroyed after it, so
// every view, menu and dialog that shows the engine's lists is gone before the lists are.
class EngineHolder {
protected:
    EngineHolder(Clock& clock, AudioOutput& audio, PowerControl& power, Database& database,
                 Prompter& prompter)
        : m_engine(clock, audio, power, database, prompter) {}
    Engine m_engine;
};

// QMainWindow with the engine ahead of it (no meta-object of its own: QMainWindow's serves).
class TfrmMainBase : protected EngineHolder, public QMainWindow {
protected:
    TfrmMainBase(Clock& clock, AudioOutput& audio, PowerControl& power, Database& database,
                 Prompter& prompter, QWidget* parent)
        : EngineHolder(clock, audio, power, database, prompter), QMainWindow(parent) {}
};

// The main window: a view of its engine. It shows the engine's lists, mirrors the player's
// display and the log caption on their signals, and forwards the person's commands. The clock,
// the audio output, the power control and the database come from outside, so tests can pass
// fakes and their own data folder's database.
class TfrmMain : public TfrmMainBase {
    Q_OBJECT
public:
    // The engine reports through `prompter`.
    TfrmMain(Clock& clock, AudioOutput& audio, PowerControl& power, Database& database,
             Prompter& prompter, QWidget* parent = nullptr);
    // A window attached to an engine running in another process: its own engine loads the
    // lists but never runs; the queue, player panel and log follow the running engine, and the
    // commands go there.
    TfrmMain(Clock& clock, AudioOutput& audio, PowerControl& power, Database& database,
             Prompter& prompter, EngineClient& attachTo, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The one main window, or nullptr when none exists.
    static TfrmMain* instance();

    Engine& engine() { return m_engine; }
    // The next-plan prediction the window keeps up to the clock.
    NextPlan* nextPlan();
    PlanLists& lists() { return m_engine.lists(); }
    Scheduler& scheduler() { return m_engine.scheduler(); }
    Player& player() { return m_engine.player(); }
    RunLog& runLog() { return m_engine.runLog(); }
    ShutdownTick& shutdownTick() { return m_engine.shutdownTick(); }
    // The messages of the timed paths, listed above the plan lists.
    MessageCenter& messageCenter() { return m_engine.messageCenter(); }

    // The main menu's commands.
    enum class MenuCommand {
        Shop,
        ChatSupport,
        QQSupport,
        DesktopShortcut,
        Preview,
        Backup,
        Restore,
        Calendar,
        ImportCalendar,
        ImportCsv,
        ExportCsv,
        Users
    };
    void RunMenuCommand(MenuCommand command);
    // Asks for the file of "备份", "导出CSV…" (save: true), "恢复" or an import; empty when the
    // person cancels. A file dialog unless replaced (tests).
    using FileChooser = std::function<QString(bool save, const QString& suggested)>;
    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // "系统设置": the settings dialog, created on first use and reused.
    void btnSettingClick();
    // What this window's own engine tells the programs attached to it: where it serves its web
    // page (shown in "系统设置") and the volume they set. An attached window has its engine's.
    void followStatus(const EngineStatus& status);
    // "用户": the users of the other front ends, managed from the machine itself.
    void showUsers();
    // Brings the window to the front (a second start asked for it).
    void bringToFront();
    // "停止所选计划" on the entry of a queue row, in this window's engine or the one it is
    // attached to.
    void stopQueueRow(int row);
    bool isAttached() const { return m_attached != nullptr; }
    // The engine follows a central schedule: the main menu gets "校园", the players of the
    // campus, read by `read` on a thread of its own.
    using CampusReader = std::function<bool(QList<CampusPlayer>*, QString*)>;
    void setCampusReader(CampusReader read);
    // The editors and commands of the plan, holiday and rule lists.
    PlanListMenus* planListMenus() const { return m_planListMenus; }

    // Where the user guide and the launcher icon are found: beside the executable, then in the
    // installed documentation folder, else written into the data folder from the resources.
    static QString userGuidePath();
    static QString launcherIconPath();
    // The address of one of the main menu's links (see Settings); the user guide when unset.
    static QUrl linkFor(const QUrl& address);

    // The regional formats read at creation (kept, never written back).
    QString FPrevShortDate, FPrevTimeFormat;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void GetDateTimeFormat();
    void tmrDateTimeTimer();
    // Connects the window to its engine's state once, starts the engine and shows its state.
    void followEngine();
    void showPlayerPanel(const PanelState& panel);
    // What holds the queue after the pause or stop button: the head row's shown status, the
    // player panel's sentence, the next plan's start.
    void showHold(const HoldState& hold);
    // Sets the bars without sending their positions back as commands.
    void showVolume(const VolumePositions& volume);
    // Where the engine serves the web page now and its certificate's fingerprint (empty: it
    // does not), shown in "系统设置".
    void showWebPage(const QString& url, const QString& fingerprint);
    // The attached engine is gone: the panel is cleared and the person told.
    void showEngineLost();
    // Says in the caption and the status line that the window shows a service.
    void showAttached();
    void showStartupErrors(const QStringList& errors);

    // Layout (ufrmMainLayout.cpp).
    void buildLayout();
    QWidget* buildSide();
    QWidget* buildMain();
    void buildTimers();
    void applyColourRules();
    // Menus (ufrmMainMenu.cpp).
    void buildMainMenu();
    void buildPopupMenus();
    void createDesktopShortcut();
    // "计划预览": the day preview, created on first use and reused.
    void showPreview();
    // "校历": the month view, created on first use and reused.
    void showCalendar();
    // "备份": a keyed copy of the database into a file the person chooses.
    void backupDatabase();
    // "恢复": a checked copy put back after the person confirms, then every list read again.
    void restoreDatabase();
    QString chooseFile(bool save, const QString& suggested);
    QString chooseFile(bool save, const QString& suggested, const QString& caption,
                       const QString& filter);
    // "导入校历…" (.ics) and "导入CSV…": the rows of the file in a preview, written on 确定.
    void importFile(bool calendar);
    // "导出CSV…": the plans, holidays and rules into a CSV file.
    void exportCsv();

    PlanListMenus* m_planListMenus = nullptr;
    // The engine the window shows and commands: its own, or the service it is attached to.
    EngineView* m_view = nullptr;
    AttachedEngine* m_attached = nullptr; // the same as m_view when attached
    FileChooser m_chooseFile;
    EngineCommands& commands();
    TfrmSetting* frmSetting = nullptr;
    QString m_webUrl, m_webFingerprint;
    bool m_shown = false;

    // Controls, named as their objectName.
    QMenuBar* mm1 = nullptr;
    QGroupBox* grpSide = nullptr;
    QGroupBox* gbTime = nullptr;
    QLabel* pnlTime = nullptr;
    QGroupBox* gbPlay = nullptr;
    QPushButton* btnPlay = nullptr;
    QPushButton* btnPause = nullptr;
    QPushButton* btnStop = nullptr;
    QSlider* trckbrLeft = nullptr;
    QSlider* trckbrRight = nullptr;
    QLabel* lblRemainingPlan = nullptr;
    QLabel* lblAllTime = nullptr;
    QLabel* lblRemainingTime = nullptr;
    QLabel* lblHoldNote = nullptr;
    QPushButton* btnSetting = nullptr;
    QGroupBox* grpMain = nullptr;
    MessagePanel* pnlMessages = nullptr;
    NextPlanPanel* gbNextPlan = nullptr;
    QLabel* lblPlanTip = nullptr;
    QTabWidget* pgcPlan = nullptr;
    GridTreeView* vstOnce = nullptr;
    GridTreeView* vstDay = nullptr;
    GridTreeView* vstWeek = nullptr;
    GridTreeView* vstMonth = nullptr;
    GridTreeView* vstHoliday = nullptr;
    GridTreeView* vstRules = nullptr;
    ScheduleFilter* scheduleFilter = nullptr;
    QSplitter* spltr1 = nullptr;
    QSplitter* spltr2 = nullptr;
    QLabel* lblPlayTip = nullptr;
    GridTreeView* vstPlaying = nullptr;
    QLabel* lblLogTip = nullptr;
    GridTreeView* vstLog = nullptr;
    QMenu* pmPlaying = nullptr;
    QMenu* pmLog = nullptr;
    QLabel* lblAttached = nullptr; // attached windows only

    // The head row's status as shown while the pause or stop button holds it; empty otherwise.
    QString m_heldStatus;

    // The clock display; the schedule's timers are the engine's.
    QTimer* tmrDateTime = nullptr;
};
