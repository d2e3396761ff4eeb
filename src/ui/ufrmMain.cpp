/*
 * The main window's behaviour: each constructor picks the engine view (this window's own engine,
 * or a service it attaches to) and then calls FormCreate. FormCreate binds the engine's lists to
 * the grids, installs the menus and connects the controls. The first show loads the database. From
 * then on the window mirrors the view's signals into its labels, buttons and bars, and sends every
 * command the person gives through commands(). Because FormCreate and followEngine both use
 * m_view, it must be set before FormCreate runs. Closing asks first, with a different question
 * when attached.
 */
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
#include "ui/LocalEngineView.h"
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

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is called from this file-scope function
// rather than from the constructors.
static void initMainResources() {
    // The resources live in a static library; make sure they are registered.
    Q_INIT_RESOURCE(ufrmMain);
}

namespace {

// Each constructor sets this pointer, and only the window it points to clears it, so instance()
// returns nullptr once that window is destroyed.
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

// The paused and stopped sentences are tested before StatusFromText, so they always take the same
// brown as the hold note. Failed and Missed share red, and any other text gets an invalid QColor.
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

// g_mainWindow is set before FormCreate, so instance() already returns this window while it is
// being built.
TfrmMain::TfrmMain(Clock& clock, AudioOutput& audio, PowerControl& power, Database& database,
                   Prompter& prompter, QWidget* parent)
    : TfrmMainBase(clock, audio, power, database, prompter, parent) {
    initMainResources();
    g_mainWindow = this;
    m_view = new LocalEngineView(m_engine, this);
    FormCreate();
}

// m_attached and m_view point to the same object; m_attached being non-null is what isAttached(),
// the caption and the close question test.
TfrmMain::TfrmMain(Clock& clock, AudioOutput& audio, PowerControl& power, Database& database,
                   Prompter& prompter, EngineClient& attachTo, QWidget* parent)
    : TfrmMainBase(clock, audio, power, database, prompter, parent) {
    initMainResources();
    g_mainWindow = this;
    m_attached =
        new AttachedEngine(attachTo, m_engine.lists(), m_engine.runLog(), m_engine.clock(), this);
    m_view = m_attached;
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // A later window may have replaced the pointer, so it is cleared only if it still names this
    // one.
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

TfrmMain* TfrmMain::instance() {
    return g_mainWindow;
}

// Order matters here. The title is set before showAttached, which appends to it. buildLayout
// creates the vst* grids used below. followEngine comes last, so every control it fills already
// exists. A style sheet that fails to open leaves the default style.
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
    // Auditions go through commands(), so in an attached window the plan is auditioned by the
    // service.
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
    // The "tag" property (1, 2 or 3, set by playerButton) tells the single handler which of the
    // three buttons was pressed.
    for (QPushButton* b : {btnPlay, btnPause, btnStop})
        connect(b, &QPushButton::clicked, this,
                [this, b] { commands().btnPlayClick(b->property("tag").toInt()); });
    // A moved bar becomes a command; showVolume blocks these signals, so positions that come from
    // the engine are not sent back.
    connect(trckbrLeft, &QSlider::valueChanged, this,
            [this](int position) { commands().trckbrLeftChange(position); });
    connect(trckbrRight, &QSlider::valueChanged, this,
            [this](int position) { commands().trckbrRightChange(position); });
    followEngine();

    pgcPlan->setFocus();
}

void TfrmMain::GetDateTimeFormat() {
    // Only read: the process formats and parses with its own fixed formats.
    const RegionalFormats formats = ::GetDateTimeFormat();
    FPrevShortDate = formats.previousShortDate;
    FPrevTimeFormat = formats.previousTimeFormat;
}

// showEvent arrives on every later show as well, so the m_shown guard makes FormShow, which loads
// the database, run only on the first.
void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TfrmMain::FormShow() {
    // Load returns one message per list it could not read; an empty list means everything loaded.
    const QStringList errors = m_engine.Load();
    // An attached window's queue is the running engine's, and the plans changed here are
    // reloaded there too.
    m_view->listsLoaded();
    pgcPlan->setCurrentIndex(0);
    showStartupErrors(errors);
}

EngineCommands& TfrmMain::commands() {
    return m_view->commands();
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

// The signals are connected before start(), and the current state is then shown directly, so the
// controls are right before any change signal arrives.
void TfrmMain::followEngine() {
    connect(m_view, &EngineView::playerPanelChanged, this, &TfrmMain::showPlayerPanel);
    connect(m_view, &EngineView::holdChanged, this, &TfrmMain::showHold);
    connect(m_view, &EngineView::volumeChanged, this, &TfrmMain::showVolume);
    connect(m_view, &EngineView::webPageChanged, this, &TfrmMain::showWebPage);
    connect(m_view, &EngineView::engineLost, this, &TfrmMain::showEngineLost);
    // The engine's own timers are armed now and first fire once the event loop runs (after
    // FormShow).
    m_view->start();
    showPlayerPanel(m_view->playerPanel());
    showHold(m_view->hold());
    showVolume(m_view->volume());
    showWebPage(m_view->webPage(), m_view->webFingerprint());
}

void TfrmMain::followStatus(const EngineStatus& status) {
    // Only a window with its own engine has status to follow; an attached window ignores the call.
    if (auto* local = qobject_cast<LocalEngineView*>(m_view))
        local->followStatus(status);
}

void TfrmMain::showEngineLost() {
    // The panel is reset to zero times and the hold is cleared. The box is opened non-modally and
    // deletes itself, so the event loop keeps running.
    showPlayerPanel({kZeroTime, kZeroTime, kZeroTime});
    showHold({});
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("错误"),
                                QStringLiteral("后台运行的定时播放程序已停止，本窗口不再显示"
                                               "它的播放状态。"),
                                QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void TfrmMain::stopQueueRow(int row) {
    // The entry is named by its id: by the time the command is carried out, the queue may have
    // moved on and the row hold another plan.
    const QueueEntry* entry = m_engine.lists().playing.Find(row);
    // A row with no entry (out of range or already gone) does nothing.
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
    // A zero-delay single shot runs once the event loop gets control, which is after FormShow
    // returns. The text is captured by value.
    QTimer::singleShot(0, this, [text] { ShowErrorBox(text); });
}

void TfrmMain::tmrDateTimeTimer() {
    // The engine's clock is read rather than the system time, so a fake clock drives this display
    // too; tmrDateTime fires every 1000 ms.
    const QDateTime now = m_engine.clock().now();
    pnlTime->setText(now.toString(QStringLiteral("yyyy年MM月dd日")) + QLatin1Char('\n') +
                     now.toString(QLatin1String(kTimeFormat)));
}

void TfrmMain::showHold(const HoldState& hold) {
    lblHoldNote->setText(hold.note);
    lblHoldNote->setVisible(!hold.note.isEmpty());
    gbNextPlan->setHold(hold.until, hold.status);
    // The queue is repainted only when the held status actually changes, not on every hold update.
    if (hold.status != m_heldStatus) {
        m_heldStatus = hold.status;
        vstPlaying->viewport()->update();
    }
}

void TfrmMain::showPlayerPanel(const PanelState& panel) {
    lblRemainingPlan->setText(panel.remainingPlan);
    lblAllTime->setText(panel.allTime);
    lblRemainingTime->setText(panel.remainingTime);
    btnPlay->setEnabled(panel.play);
    btnPause->setEnabled(panel.pause);
    btnStop->setEnabled(panel.stop);
}

void TfrmMain::showVolume(const VolumePositions& volume) {
    // The blockers live until the function returns, so neither setValue emits valueChanged.
    const QSignalBlocker blockLeft(trckbrLeft), blockRight(trckbrRight);
    trckbrLeft->setValue(volume.left);
    trckbrRight->setValue(volume.right);
}

void TfrmMain::btnSettingClick() {
    // The dialog is created on first use with a callback that reloads settings through commands().
    // The last web page is kept in m_webUrl and m_webFingerprint, so a dialog created later still
    // shows it.
    if (!frmSetting)
        frmSetting = new TfrmSetting(
            m_engine.clock(), [this] { commands().reloadSettings(); }, this);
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
    // Only the minimized bit is cleared; maximized or full-screen state is kept.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A yes closes the window; any other answer ignores the event and leaves it open.
    if (AskYesNoBox(m_attached ? kCloseAttachedQuestion : kCloseQuestion)) {
        event->accept();
        return;
    }
    event->ignore();
}
