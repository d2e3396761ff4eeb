#include "ui/ufrmMain.h"

#include "core/AudioOutput.h"
#include "core/Clock.h"
#include "ui/GridTreeView.h"
#include "core/IniHelper.h"
#include "core/MessageCenter.h"
#include "ui/PlanListMenus.h"
#include "core/Player.h"
#include "core/Prompter.h"
#include "core/RegionalFormats.h"
#include "core/RunLog.h"
#include "core/Scheduler.h"
#include "core/ShutdownTick.h"
#include "core/SqliteHelper.h"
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

// The volume is kept across runs as the 32-bit value (left low word, right high word).
const QString kAudioSection = QStringLiteral("Audio");
const QString kVolumeKey = QStringLiteral("Volume");

// Collects every message shown while the lists load, so that start-up reports its errors in
// one box; questions still go to the real prompter.
class CollectingPrompter : public Prompter {
public:
    explicit CollectingPrompter(Prompter& next) : m_next(next) { SetPrompter(this); }
    ~CollectingPrompter() override { SetPrompter(&m_next); }
    void info(const QString& text) override { m_next.info(text); }
    void error(const QString& text) override { add(text); }
    void plain(const QString& text) override { add(text); }
    bool askYesNo(const QString& text) override { return m_next.askYesNo(text); }
    void askYesNoAsync(const QString& text, std::function<void(bool)> answer) override {
        m_next.askYesNoAsync(text, std::move(answer));
    }
    void add(const QString& text) {
        if (!text.isEmpty() && !texts.contains(text))
            texts << text;
    }
    QStringList texts;

private:
    Prompter& m_next;
};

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
    : QMainWindow(parent), FClock(clock), FAudio(audio), FPower(power) {
    initMainResources();
    g_mainWindow = this;
    FMessageCenter = std::make_unique<MessageCenter>(FClock);
    SetMessageCenter(FMessageCenter.get());
    FRunLog = std::make_unique<RunLog>(FLists, FClock);
    FPlayer = std::make_unique<Player>(FLists, FAudio, FClock, *FRunLog);
    FScheduler = std::make_unique<Scheduler>(FLists, FClock, FPlayer.get());
    FShutdownTick = std::make_unique<ShutdownTick>(FClock, FPower);
    FormCreate();
}

TfrmMain::~TfrmMain() {
    saveVolume();
    // Menus, dialogs and views refer to the lists and the core objects, which are members and
    // would otherwise be destroyed before these children.
    delete FPlanListMenus;
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
    if (CurrentMessageCenter() == FMessageCenter.get())
        SetMessageCenter(nullptr);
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

    // The seven lists over their grid models (columns are laid out by PlanLists).
    vstOnce->setGridModel(&FLists.once);
    vstDay->setGridModel(&FLists.day);
    vstWeek->setGridModel(&FLists.week);
    vstMonth->setGridModel(&FLists.month);
    vstHoliday->setGridModel(&FLists.holiday);
    vstPlaying->setGridModel(&FLists.playing);
    vstLog->setGridModel(&FLists.log);
    for (GridTreeView* v : {vstOnce, vstDay, vstWeek, vstMonth, vstHoliday})
        v->setTextColorRule(planListColour);
    for (GridTreeView* v : {vstPlaying, vstLog})
        v->setTextColorRule(queueColour);

    buildPopupMenus();
    FPlanListMenus =
        new PlanListMenus(this, FLists, [this](const TVirtualTreeAdapter& list, int row) {
            FPlayer->AuditionPlan(list, row);
        });
    FPlanListMenus->install(vstOnce, vstDay, vstWeek, vstMonth, vstHoliday);

    // Player controls.
    for (QPushButton* b : {btnPlay, btnPause, btnStop})
        connect(b, &QPushButton::clicked, this,
                [this, b] { FPlayer->btnPlayClick(b->property("tag").toInt()); });
    connect(trckbrLeft, &QSlider::valueChanged, this, [this](int position) {
        FPlayer->trckbrLeftChange(position);
        FVolumeSave->start();
    });
    connect(trckbrRight, &QSlider::valueChanged, this, [this](int position) {
        FPlayer->trckbrRightChange(position);
        FVolumeSave->start();
    });
    connect(FPlayer.get(), &Player::stateChanged, this, &TfrmMain::onPlayerStateChanged);
    connect(FRunLog.get(), &RunLog::captionChanged, lblLogTip, &QLabel::setText);
    connect(btnSetting, &QPushButton::clicked, this, &TfrmMain::btnSettingClick);

    // A drag moves the bars many times a second; the file is written once it rests.
    FVolumeSave = new QTimer(this);
    FVolumeSave->setSingleShot(true);
    FVolumeSave->setInterval(500);
    connect(FVolumeSave, &QTimer::timeout, this, &TfrmMain::saveVolume);
    restoreVolume();
    GetVolume();

    // Timers: armed now, they first fire once the event loop runs (after FormShow).
    connect(tmrDateTime, &QTimer::timeout, this, &TfrmMain::tmrDateTimeTimer);
    connect(tmrCheckPlan, &QTimer::timeout, this, &TfrmMain::tmrCheckPlanTimer);
    connect(tmrCheckPlaying, &QTimer::timeout, FPlayer.get(), &Player::tmrCheckPlayingTimer);
    connect(tmrMusicPlayTime, &QTimer::timeout, FPlayer.get(), &Player::tmrMusicPlayTimeTimer);
    connect(tmrShutdown, &QTimer::timeout, this, [this] { FShutdownTick->tmrShutdownTimer(); });
    tmrDateTime->start();
    tmrCheckPlan->start();
    tmrCheckPlaying->start();
    tmrShutdown->start();
    onPlayerStateChanged();

    pgcPlan->setFocus();
}

void TfrmMain::GetDateTimeFormat() {
    // Only read: the process formats and parses with its own fixed formats.
    const RegionalFormats formats = ::GetDateTimeFormat();
    FPrevShortDate = formats.previousShortDate;
    FPrevTimeFormat = formats.previousTimeFormat;
}

void TfrmMain::restoreVolume() {
    bool ok = false;
    const quint32 value =
        IniReadString(kAudioSection, kVolumeKey, QString(), kConfigFileName).trimmed().toUInt(&ok);
    if (ok)
        FAudio.setVolume(value);
}

void TfrmMain::saveVolume() {
    const QString value = QString::number(FAudio.volume());
    if (IniReadString(kAudioSection, kVolumeKey, QString(), kConfigFileName) != value)
        IniWriteString(kAudioSection, kVolumeKey, value, kConfigFileName);
}

void TfrmMain::GetVolume() {
    // A bar moved here raises its change handler, which writes that channel back; a channel
    // at position 0 leaves its bar where it is and is not rewritten.
    const VolumePositions positions = FPlayer->GetVolume();
    trckbrLeft->setValue(positions.left);
    trckbrRight->setValue(positions.right);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TfrmMain::FormShow() {
    QStringList errors;
    {
        CollectingPrompter collect(CurrentPrompter());
        bool databaseOpen = true;
        try {
            OpenDatabase();
        } catch (const DbError& e) {
            collect.add(e.message());
            databaseOpen = false;
        }
        if (databaseOpen) {
            QString error;
            auto note = [&](bool ok) {
                if (!ok)
                    collect.add(error);
                error.clear();
            };
            note(GetPlanList(FLists.once, kPlanTypeOnce, &error));
            note(GetPlanList(FLists.day, kPlanTypeDay, &error));
            note(GetPlanList(FLists.week, kPlanTypeWeek, &error));
            note(GetPlanList(FLists.month, kPlanTypeMonth, &error));
            note(GetHolidayList(FLists.holiday, &error));
            note(GetOncePlayingList(FLists.playing, &error));
            FRunLog->ShowRunLog(true);
        }
        pgcPlan->setCurrentIndex(0);
        FShutdownTick->GetSetting();
        errors = collect.texts;
    }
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
    const QDateTime now = FClock.now();
    pnlTime->setText(now.toString(QStringLiteral("yyyy年MM月dd日")) + QLatin1Char('\n') +
                     now.toString(QLatin1String(kTimeFormat)));
}

void TfrmMain::tmrCheckPlanTimer() {
    FScheduler->tmrCheckPlanTimer();
    // Fire again just after the next second boundary, so each second is evaluated once.
    tmrCheckPlan->start(FScheduler->msecsToNextSecondBoundary());
}

void TfrmMain::onPlayerStateChanged() {
    lblRemainingPlan->setText(FPlayer->remainingPlanText());
    lblAllTime->setText(FPlayer->allTimeText());
    lblRemainingTime->setText(FPlayer->remainingTimeText());
    btnPlay->setEnabled(FPlayer->playEnabled());
    btnPause->setEnabled(FPlayer->pauseEnabled());
    btnStop->setEnabled(FPlayer->stopEnabled());
    if (FPlayer->countDownActive() && !tmrMusicPlayTime->isActive())
        tmrMusicPlayTime->start();
    else if (!FPlayer->countDownActive() && tmrMusicPlayTime->isActive())
        tmrMusicPlayTime->stop();
}

void TfrmMain::btnSettingClick() {
    if (!frmSetting)
        frmSetting = new TfrmSetting(
            FClock, [this] { FShutdownTick->GetSetting(); }, this);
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
