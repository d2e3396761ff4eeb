#include "ui/ufrmMain.h"

#include "core/Clock.h"
#include "core/model/RegionalFormats.h"
#include "core/model/RunLog.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/playback/Player.h"
#include "core/storage/DataFolder.h"
#include "ui/AttachedEngine.h"
#include "ui/Boxes.h"
#include "ui/GridTreeView.h"
#include "ui/ListColumns.h"
#include "ui/NextPlanPanel.h"
#include "ui/PlanListMenus.h"
#include "ui/RuleOverlapColumn.h"
#include "ui/ScheduleFilter.h"
#include "ui/ufrmSetting.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

static void initMainResources() {
    // The resources live in a static library; make sure they are registered.
    Q_INIT_RESOURCE(ufrmMain);
}

namespace {

TfrmMain* g_mainWindow = nullptr;

const QString kCloseQuestion =
    QStringLiteral("是否要关闭软件？\r\r选择【是】关闭软件，选择【否】取消操作");
// An attached window closes alone: the service it shows keeps ringing.
const QString kCloseAttachedQuestion = QStringLiteral("是否关闭此窗口？后台服务将继续按计划播放。");

QColor planListColour(const QString& text) {
    switch (StatusFromText(text)) {
    case Status::Enabled:
        return QColor(0, 128, 0);
    case Status::Disabled:
        return QColor(255, 0, 0);
    default:
        return {};
    }
}

QColor queueColour(const QString& text) {
    if (text == kShownPaused || text == kShownStopped)
        return QColor(160, 64, 0); // as the player panel's sentence
    switch (StatusFromText(text)) {
    case Status::Playing:
        return QColor(0, 128, 0);
    case Status::Waiting:
        return QColor(0, 0, 255);
    case Status::Failed:
    case Status::Missed:
        return QColor(255, 0, 0);
    default:
        return {};
    }
}

} // namespace

TfrmMain::TfrmMain(Clock& clock, AudioOutput& audio, PowerControl& power, Prompter& prompter,
                   QWidget* parent)
    : TfrmMainBase(clock, audio, power, prompter, parent) {
    initMainResources();
    g_mainWindow = this;
    FormCreate();
}

TfrmMain::TfrmMain(Clock& clock, AudioOutput& audio, PowerControl& power, Prompter& prompter,
                   EngineClient& attachTo, QWidget* parent)
    : TfrmMainBase(clock, audio, power, prompter, parent) {
    initMainResources();
    g_mainWindow = this;
    m_attached =
        new AttachedEngine(attachTo, m_engine.lists(), m_engine.runLog(), m_engine.clock(), this);
    FormCreate();
}

TfrmMain::~TfrmMain() {
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

TfrmMain* TfrmMain::instance() {
    return g_mainWindow;
}

void TfrmMain::FormCreate() {
    GetDateTimeFormat();
    setWindowTitle(kProductTitle + QLatin1Char(' ') + kProductVersion);
    if (m_attached)
        showAttached();
    setWindowIcon(QIcon(QStringLiteral(":/main/icons/app.svg")));
    QFile style(QStringLiteral(":/main/style.qss"));
    if (style.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromUtf8(style.readAll()));

    buildLayout();
    buildMainMenu();

    // The engine's seven lists over their grid models (columns are laid out by PlanLists).
    PlanLists& lists = m_engine.lists();
    vstOnce->setGridModel(&lists.once);
    vstDay->setGridModel(&lists.day);
    vstWeek->setGridModel(&lists.week);
    vstMonth->setGridModel(&lists.month);
    vstHoliday->setGridModel(&lists.holiday);
    vstRules->setGridModel(&lists.rules);
    vstPlaying->setGridModel(&lists.playing);
    vstLog->setGridModel(&lists.log);
    for (GridTreeView* v : {vstOnce, vstDay, vstWeek, vstMonth, vstPlaying})
        v->setColumnWidths(PlanColumnWidths());
    vstHoliday->setColumnWidths(HolidayColumnWidths());
    vstRules->setColumnWidths(DayRuleColumnWidths());
    vstLog->setColumnWidths(LogColumnWidths());
    for (GridTreeView* v : {vstOnce, vstDay, vstWeek, vstMonth, vstHoliday, vstRules})
        v->setTextColorRule(planListColour);
    ShowRuleOverlaps(vstRules, lists, planListColour);
    scheduleFilter->addView(vstDay, &lists.day);
    scheduleFilter->addView(vstWeek, &lists.week);
    scheduleFilter->addView(vstMonth, &lists.month);
    for (GridTreeView* v : {vstPlaying, vstLog})
        v->setTextColorRule(queueColour);

    buildPopupMenus();
    m_planListMenus =
        new PlanListMenus(this, lists, m_engine.reporter(), [this](PlanKind kind, qint64 planId) {
            commands().auditionPlan(kind, planId);
        });
    m_planListMenus->install(vstOnce, vstDay, vstWeek, vstMonth, vstHoliday);
    m_planListMenus->installRules(vstRules);

    // Player controls.
    connect(&m_engine.runLog(), &RunLog::captionChanged, lblLogTip, &QLabel::setText);
    connect(btnSetting, &QPushButton::clicked, this, &TfrmMain::btnSettingClick);
    connect(tmrDateTime, &QTimer::timeout, this, &TfrmMain::tmrDateTimeTimer);
    tmrDateTime->start();
    if (!m_attached)
        m_localCommands = std::make_unique<LocalEngineCommands>(m_engine);
    for (QPushButton* b : {btnPlay, btnPause, btnStop})
        connect(b, &QPushButton::clicked, this,
                [this, b] { commands().btnPlayClick(b->property("tag").toInt()); });
    connect(trckbrLeft, &QSlider::valueChanged, this,
            [this](int position) { commands().trckbrLeftChange(position); });
    connect(trckbrRight, &QSlider::valueChanged, this,
            [this](int position) { commands().trckbrRightChange(position); });
    if (m_attached) {
        followAttachedEngine();
    } else {
        connect(&m_engine.player(), &Player::stateChanged, this, &TfrmMain::onPlayerStateChanged);
        GetVolume();
        // The engine's timers: armed now, they first fire once the event loop runs (after
        // FormShow).
        m_engine.Start();
        onPlayerStateChanged();
    }

    pgcPlan->setFocus();
}

void TfrmMain::GetDateTimeFormat() {
    // Only read: the process formats and parses with its own fixed formats.
    const RegionalFormats formats = ::GetDateTimeFormat();
    FPrevShortDate = formats.previousShortDate;
    FPrevTimeFormat = formats.previousTimeFormat;
}

void TfrmMain::GetVolume() {
    // A bar moved here raises its change handler, which writes that channel back; a channel
    // at position 0 leaves its bar where it is and is not rewritten.
    const VolumePositions positions = m_engine.GetVolume();
    trckbrLeft->setValue(positions.left);
    trckbrRight->setValue(positions.right);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMain::FormShow() {
    const QStringList errors = m_engine.Load();
    if (m_attached) {
        // The queue is the running engine's; plans changed here are reloaded there too (every
        // command that changes plans, holidays or rules reloads its list here when it is done).
        m_attached->syncAll();
        PlanLists& lists = m_engine.lists();
        TVirtualTreeAdapter* const watched[] = {&lists.once,  &lists.day,     &lists.week,
                                                &lists.month, &lists.holiday, &lists.rules};
        for (TVirtualTreeAdapter* list : watched)
            connect(list, &TVirtualTreeAdapter::updateFinished, m_attached,
                    &AttachedEngine::plansChanged);
    }
    pgcPlan->setCurrentIndex(0);
    showStartupErrors(errors);
}

EngineCommands& TfrmMain::commands() {
    if (m_attached)
        return *m_attached;
    return *m_localCommands;
}

NextPlan* TfrmMain::nextPlan() {
    return &gbNextPlan->nextPlan();
}

void TfrmMain::showAttached() {
    // Said in the caption and on a line of its own, so nobody takes this window for the
    // program that rings.
    const QString text = QStringLiteral("已连接到后台服务（数据文件夹 %1）")
                             .arg(QDir::toNativeSeparators(DataFolder()));
    setWindowTitle(windowTitle() + QStringLiteral(" - ") + text);
    lblAttached =
        new QLabel(text + QStringLiteral("：计划由后台服务播放，关闭本窗口不会停止播放。"));
    lblAttached->setObjectName(QStringLiteral("lblAttached"));
    lblAttached->setTextFormat(Qt::PlainText);
    lblAttached->setContentsMargins(6, 0, 6, 0);
    statusBar()->addWidget(lblAttached, 1);
}

void TfrmMain::followAttachedEngine() {
    connect(m_attached, &AttachedEngine::playerPanelChanged, this,
            [this](const QString& remainingPlan, const QString& allTime,
                   const QString& remainingTime, bool play, bool pause, bool stop) {
                showPlayerPanel(remainingPlan, allTime, remainingTime, play, pause, stop);
            });
    connect(m_attached, &AttachedEngine::holdChanged, this, &TfrmMain::showHold);
    connect(m_attached, &AttachedEngine::webPageChanged, this, &TfrmMain::showWebPage);
    m_attached->syncWebPage();
    connect(m_attached, &AttachedEngine::volumeChanged, this, [this](int left, int right) {
        const QSignalBlocker blockLeft(trckbrLeft), blockRight(trckbrRight);
        trckbrLeft->setValue(left);
        trckbrRight->setValue(right);
    });
    connect(m_attached, &AttachedEngine::engineLost, this, [this] {
        showPlayerPanel(kZeroTime, kZeroTime, kZeroTime, false, false, false);
        showHold({}, {}, {});
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("错误"),
                                    QStringLiteral("后台运行的定时播放程序已停止，本窗口不再显示"
                                                   "它的播放状态。"),
                                    QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    });
}

void TfrmMain::stopQueueRow(int row) {
    // The entry is named by its id: by the time the command is carried out, the queue may have
    // moved on and the row hold another plan.
    const QueueEntry* entry = m_engine.lists().playing.Find(row);
    if (!entry)
        return;
    const quint64 entryId = entry->entryId;
    commands().stopQueueEntry(entryId);
}

void TfrmMain::showStartupErrors(const QStringList& errors) {
    if (errors.isEmpty())
        return;
    // After the window has painted, so that the box appears over a visible window.
    const QString text = QStringLiteral("启动时无法读取数据库，部分列表未能加载：\r\r") +
                         errors.join(QLatin1Char('\r'));
    QTimer::singleShot(0, this, [text] { ShowErrorBox(text); });
}

void TfrmMain::tmrDateTimeTimer() {
    const QDateTime now = m_engine.clock().now();
    pnlTime->setText(now.toString(QStringLiteral("yyyy年MM月dd日")) + QLatin1Char('\n') +
                     now.toString(QLatin1String(kTimeFormat)));
}

void TfrmMain::onPlayerStateChanged() {
    const Player& player = m_engine.player();
    showPlayerPanel(player.remainingPlanText(), player.allTimeText(), player.remainingTimeText(),
                    player.playEnabled(), player.pauseEnabled(), player.stopEnabled());
    showHold(player.heldStatusText(), player.holdNoteText(), player.holdUntil());
}

void TfrmMain::showHold(const QString& status, const QString& note, const QDateTime& until) {
    lblHoldNote->setText(note);
    lblHoldNote->setVisible(!note.isEmpty());
    gbNextPlan->setHold(until, status);
    if (status != m_heldStatus) {
        m_heldStatus = status;
        vstPlaying->viewport()->update();
    }
}

void TfrmMain::showPlayerPanel(const QString& remainingPlan, const QString& allTime,
                               const QString& remainingTime, bool play, bool pause, bool stop) {
    lblRemainingPlan->setText(remainingPlan);
    lblAllTime->setText(allTime);
    lblRemainingTime->setText(remainingTime);
    btnPlay->setEnabled(play);
    btnPause->setEnabled(pause);
    btnStop->setEnabled(stop);
}

void TfrmMain::btnSettingClick() {
    if (!frmSetting)
        frmSetting = new TfrmSetting(
            m_engine.clock(),
            [this] {
                m_engine.GetSetting();
                if (m_attached)
                    m_attached->reloadSettings();
            },
            this);
    frmSetting->showWebPage(m_webUrl, m_webFingerprint);
    frmSetting->show();
    frmSetting->raise();
    frmSetting->activateWindow();
}

void TfrmMain::showWebPage(const QString& url, const QString& fingerprint) {
    m_webUrl = url;
    m_webFingerprint = fingerprint;
    if (frmSetting)
        frmSetting->showWebPage(url, fingerprint);
}

void TfrmMain::bringToFront() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (AskYesNoBox(m_attached ? kCloseAttachedQuestion : kCloseQuestion)) {
        event->accept();
        return;
    }
    event->ignore();
}
