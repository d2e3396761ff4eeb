#include "ui/ufrmMain.h"

#include "core/Clock.h"
#include "core/Player.h"
#include "core/Prompter.h"
#include "core/RegionalFormats.h"
#include "core/RunLog.h"
#include "ui/GridTreeView.h"
#include "ui/PlanListMenus.h"
#include "ui/ufrmSetting.h"

#include <QCloseEvent>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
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

QColor planListColour(const QString& text) {
    if (text == kStatusEnabled)
        return QColor(0, 128, 0);
    if (text == kStatusDisabled)
        return QColor(255, 0, 0);
    return {};
}

QColor queueColour(const QString& text) {
    if (text == kStatusPlaying)
        return QColor(0, 128, 0);
    if (text == kStatusWaiting)
        return QColor(0, 0, 255);
    if (text == kStatusFailed)
        return QColor(255, 0, 0);
    return {};
}

} // namespace

TfrmMain::TfrmMain(Clock& clock, AudioOutput& audio, PowerControl& power, QWidget* parent)
    : TfrmMainBase(clock, audio, power, parent) {
    initMainResources();
    g_mainWindow = this;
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
    vstPlaying->setGridModel(&lists.playing);
    vstLog->setGridModel(&lists.log);
    for (GridTreeView* v : {vstOnce, vstDay, vstWeek, vstMonth, vstHoliday})
        v->setTextColorRule(planListColour);
    for (GridTreeView* v : {vstPlaying, vstLog})
        v->setTextColorRule(queueColour);

    buildPopupMenus();
    m_planListMenus =
        new PlanListMenus(this, lists, [this](const TVirtualTreeAdapter& list, int row) {
            m_engine.AuditionPlan(list, row);
        });
    m_planListMenus->install(vstOnce, vstDay, vstWeek, vstMonth, vstHoliday);

    // Player controls.
    for (QPushButton* b : {btnPlay, btnPause, btnStop})
        connect(b, &QPushButton::clicked, this,
                [this, b] { m_engine.btnPlayClick(b->property("tag").toInt()); });
    connect(trckbrLeft, &QSlider::valueChanged, &m_engine, &Engine::trckbrLeftChange);
    connect(trckbrRight, &QSlider::valueChanged, &m_engine, &Engine::trckbrRightChange);
    connect(&m_engine.player(), &Player::stateChanged, this, &TfrmMain::onPlayerStateChanged);
    connect(&m_engine.runLog(), &RunLog::captionChanged, lblLogTip, &QLabel::setText);
    connect(btnSetting, &QPushButton::clicked, this, &TfrmMain::btnSettingClick);
    GetVolume();

    // Timers: armed now, they first fire once the event loop runs (after FormShow).
    connect(tmrDateTime, &QTimer::timeout, this, &TfrmMain::tmrDateTimeTimer);
    tmrDateTime->start();
    m_engine.Start();
    onPlayerStateChanged();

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
    pgcPlan->setCurrentIndex(0);
    showStartupErrors(errors);
}

void TfrmMain::showStartupErrors(const QStringList& errors) {
    if (errors.isEmpty())
        return;
    // After the window has painted, so that the box appears over a visible window.
    const QString text = QStringLiteral("启动时无法读取数据库，部分列表未能加载：\r\r") +
                         errors.join(QLatin1Char('\r'));
    QTimer::singleShot(0, this, [text] { ShowError(text); });
}

void TfrmMain::tmrDateTimeTimer() {
    const QDateTime now = m_engine.clock().now();
    pnlTime->setText(now.toString(QStringLiteral("yyyy年MM月dd日")) + QLatin1Char('\n') +
                     now.toString(QLatin1String(kTimeFormat)));
}

void TfrmMain::onPlayerStateChanged() {
    const Player& player = m_engine.player();
    lblRemainingPlan->setText(player.remainingPlanText());
    lblAllTime->setText(player.allTimeText());
    lblRemainingTime->setText(player.remainingTimeText());
    btnPlay->setEnabled(player.playEnabled());
    btnPause->setEnabled(player.pauseEnabled());
    btnStop->setEnabled(player.stopEnabled());
}

void TfrmMain::btnSettingClick() {
    if (!frmSetting)
        frmSetting = new TfrmSetting(
            m_engine.clock(), [this] { m_engine.GetSetting(); }, this);
    frmSetting->show();
    frmSetting->raise();
    frmSetting->activateWindow();
}

void TfrmMain::bringToFront() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (AskYesNo(kCloseQuestion)) {
        event->accept();
        return;
    }
    event->ignore();
}
