#pragma once

#include "core/uPlanLists.h"

#include <QMainWindow>
#include <QString>

#include <memory>

class AudioOutput;
class Clock;
class GridTreeView;
class MessageCenter;
class MessagePanel;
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

// The product title and version shown in the caption and used for the desktop launcher.
inline const QString kProductTitle = QStringLiteral("澄岚定时播放音乐软件");
inline const QString kProductVersion = QStringLiteral("V2017.6");

// The main window. It owns the seven lists and the core objects that work on them (scheduler,
// player, run log, shutdown tick) and wires timers, controls and menus to them. The clock, the
// audio output and the power control come from outside, so tests can pass fakes.
class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    TfrmMain(Clock& clock, AudioOutput& audio, PowerControl& power, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The one main window, or nullptr when none exists.
    static TfrmMain* instance();

    PlanLists& lists() { return FLists; }
    Scheduler& scheduler() { return *FScheduler; }
    Player& player() { return *FPlayer; }
    RunLog& runLog() { return *FRunLog; }
    ShutdownTick& shutdownTick() { return *FShutdownTick; }
    // The messages of the timed paths; installed as the process's message center while the
    // window lives.
    MessageCenter& messageCenter() { return *FMessageCenter; }

    // The main menu's one handler: runs the command whose caption equals the given text.
    void mniMenuClick(const QString& caption);
    // "系统设置": the settings dialog, created on first use and reused.
    void btnSettingClick();
    // Brings the window to the front (a second start asked for it).
    void bringToFront();

    // Where the user guide and the launcher icon are found: beside the executable, then in the
    // installed documentation folder, else written into the data folder from the resources.
    static QString userGuidePath();
    static QString launcherIconPath();
    // The web address of a [Links] key of the settings file; the user guide when it is unset.
    static QUrl linkFor(const QString& key);

    // The regional formats read at creation (kept, never written back).
    QString FPrevShortDate, FPrevTimeFormat;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void GetDateTimeFormat();
    void GetVolume();
    void restoreVolume();
    void saveVolume();
    void tmrDateTimeTimer();
    void tmrCheckPlanTimer();
    void onPlayerStateChanged();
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

    Clock& FClock;
    AudioOutput& FAudio;
    PowerControl& FPower;

    PlanLists FLists;
    std::unique_ptr<MessageCenter> FMessageCenter;
    std::unique_ptr<RunLog> FRunLog;
    std::unique_ptr<Player> FPlayer;
    std::unique_ptr<Scheduler> FScheduler;
    std::unique_ptr<ShutdownTick> FShutdownTick;
    PlanListMenus* FPlanListMenus = nullptr;
    TfrmSetting* frmSetting = nullptr;
    bool FShown = false;
    QTimer* FVolumeSave = nullptr;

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
    QPushButton* btnSetting = nullptr;
    QGroupBox* grpMain = nullptr;
    MessagePanel* pnlMessages = nullptr;
    QLabel* lblPlanTip = nullptr;
    QTabWidget* pgcPlan = nullptr;
    GridTreeView* vstOnce = nullptr;
    GridTreeView* vstDay = nullptr;
    GridTreeView* vstWeek = nullptr;
    GridTreeView* vstMonth = nullptr;
    GridTreeView* vstHoliday = nullptr;
    QSplitter* spltr1 = nullptr;
    QSplitter* spltr2 = nullptr;
    QLabel* lblPlayTip = nullptr;
    GridTreeView* vstPlaying = nullptr;
    QLabel* lblLogTip = nullptr;
    GridTreeView* vstLog = nullptr;
    QMenu* pmPlaying = nullptr;
    QMenu* pmLog = nullptr;

    QTimer* tmrDateTime = nullptr;
    QTimer* tmrCheckPlan = nullptr;
    QTimer* tmrCheckPlaying = nullptr;
    QTimer* tmrMusicPlayTime = nullptr;
    QTimer* tmrShutdown = nullptr;
};
