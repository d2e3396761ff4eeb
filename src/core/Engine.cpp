#include "core/Engine.h"

#include "core/Clock.h"
#include "core/model/RunLog.h"
#include "core/model/StoredText.h"
#include "core/playback/AudioOutput.h"
#include "core/schedule/CheckAhead.h"
#include "core/schedule/RunWatch.h"
#include "core/schedule/Scheduler.h"
#include "core/schedule/ShutdownTick.h"
#include "core/storage/Database.h"
#include "core/storage/DatabaseNotices.h"
#include "core/storage/Settings.h"

#include <QTimer>

namespace {

QTimer* makeTimer(QObject* parent, const char* name, int interval) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(QLatin1String(name));
    timer->setInterval(interval);
    return timer;
}

} // namespace

Engine::Engine(Clock& clock, AudioOutput& audio, PowerControl& power, Database& database,
               Prompter& prompter, QObject* parent)
    : QObject(parent), m_clock(clock), m_audio(audio), m_messages(clock),
      m_reporter(prompter, m_messages), m_storageReports(m_reporter), m_lists(database),
      m_runLog(std::make_unique<RunLog>(m_lists, clock, m_reporter)),
      m_player(std::make_unique<Player>(m_lists, audio, clock, *m_runLog, m_reporter)),
      m_scheduler(std::make_unique<Scheduler>(m_lists, clock, m_reporter, m_player.get())),
      m_runWatch(std::make_unique<RunWatch>(m_lists, *m_scheduler, *m_runLog)),
      m_checkAhead(std::make_unique<CheckAhead>(*m_scheduler, audio)),
      m_shutdownTick(std::make_unique<ShutdownTick>(clock, power, m_reporter)) {
    setObjectName(QStringLiteral("engine"));
    ShowDatabaseNotices(database, this);
    // Problems found ahead of a plan's second show at once among the messages.
    connect(m_checkAhead.get(), &CheckAhead::problemFound, this,
            [this](const QString& text) { m_messages.add(text); });
    tmrCheckPlan = makeTimer(this, "tmrCheckPlan", 333);
    tmrCheckPlan->setTimerType(Qt::PreciseTimer);
    tmrCheckPlaying = makeTimer(this, "tmrCheckPlaying", 333);
    tmrMusicPlayTime = makeTimer(this, "tmrMusicPlayTime", 1000);
    tmrShutdown = makeTimer(this, "tmrShutdown", 1000);
    connect(tmrCheckPlan, &QTimer::timeout, this, &Engine::tmrCheckPlanTimer);
    connect(tmrCheckPlaying, &QTimer::timeout, m_player.get(), &Player::tmrCheckPlayingTimer);
    connect(tmrMusicPlayTime, &QTimer::timeout, m_player.get(), &Player::tmrMusicPlayTimeTimer);
    connect(tmrShutdown, &QTimer::timeout, this, [this] { m_shutdownTick->tmrShutdownTimer(); });
    // The one-second count-down runs exactly while the player counts a plan down.
    connect(m_player.get(), &Player::stateChanged, this, &Engine::followCountDown);

    // A drag moves a bar many times a second; the file is written once it rests.
    m_volumeSave = new QTimer(this);
    m_volumeSave->setSingleShot(true);
    m_volumeSave->setInterval(500);
    connect(m_volumeSave, &QTimer::timeout, this, &Engine::saveVolume);
    restoreVolume();
}

Engine::~Engine() {
    // An engine that never ran and whose bars were never moved (a window attached to another
    // process's engine) leaves the stored volume to the engine that owns the sound.
    if (m_running || m_volumeSave->isActive())
        saveVolume();
    m_runWatch->Stop(); // writes only when this engine evaluated seconds
}

QStringList Engine::Load() {
    Reporter::Collect collect(m_reporter);
    const DbResult opened = m_lists.db().open();
    collect.add(opened.error());
    if (opened) {
        for (const QString& error : ReloadPlans())
            collect.add(error);
        QString error;
        if (!GetOncePlayingList(m_lists.db(), m_lists.playing, &error))
            collect.add(error);
        m_runLog->ShowRunLog(true);
        m_databaseLoaded = true;
        startRunWatch();
    }
    m_shutdownTick->GetSetting();
    return collect.texts();
}

void Engine::Start() {
    m_running = true;
    startRunWatch();
    tmrCheckPlan->start();
    tmrCheckPlaying->start();
    tmrShutdown->start();
    followCountDown();
}

void Engine::startRunWatch() {
    // Only an engine that runs the schedule accounts for what happened while none ran (a window
    // attached to another process's engine never starts). Done once loaded and started, in
    // whichever order those come, and before any timer fires: a plan cut by the end of the last
    // run is recorded before a playing tick could start it again.
    if (!m_databaseLoaded || !m_running || m_runWatchStarted)
        return;
    m_runWatchStarted = true;
    m_runWatch->Start();
}

void Engine::tmrCheckPlanTimer() {
    // Plans written by another program are read before the wait for the boundary, so a reload
    // costs the second nothing.
    if (m_databaseLoaded)
        followDatabase();
    // Fired just before a second: sleep to its boundary, so that its plans start on it. A clock
    // that did not get there leaves the second to a tick just after its boundary.
    if (!m_scheduler->sleepToSecondBoundary()) {
        tmrCheckPlan->start(m_scheduler->msecsToNextSecondBoundary());
        return;
    }
    m_scheduler->tmrCheckPlanTimer();
    // Fire again just before the next second boundary, so each second is evaluated once.
    tmrCheckPlan->start(m_scheduler->msecsToNextTick());
}

QStringList Engine::ReloadPlans() {
    // The stamp before the lists: a commit that comes after it is seen at the next check.
    m_hasStamp = m_lists.db().readChangeStamp(&m_stamp).ok();
    QStringList errors;
    QString error;
    auto note = [&](bool ok) {
        if (!ok)
            errors << error;
        error.clear();
    };
    note(GetPlanList(m_lists.db(), m_lists.once, PlanKind::Once, &error));
    note(GetPlanList(m_lists.db(), m_lists.day, PlanKind::Day, &error));
    note(GetPlanList(m_lists.db(), m_lists.week, PlanKind::Week, &error));
    note(GetPlanList(m_lists.db(), m_lists.month, PlanKind::Month, &error));
    note(GetHolidayList(m_lists.db(), m_lists.holiday, &error));
    note(GetDayRuleList(m_lists.db(), m_lists.rules, &error));
    if (!errors.isEmpty())
        m_hasStamp = false;
    return errors;
}

void Engine::followDatabase() {
    const Reporter::TimedPath timedPath(m_reporter);
    DbChangeStamp stamp;
    if (const DbResult read = m_lists.db().readChangeStamp(&stamp); !read) {
        m_reporter.problem(read.error());
        return;
    }
    if (m_hasStamp && stamp == m_stamp)
        return;
    m_runLog->RereadStoredRows();
    for (const QString& error : ReloadPlans())
        m_reporter.problem(error);
}

void Engine::followCountDown() {
    if (m_player->countDownActive() && !tmrMusicPlayTime->isActive())
        tmrMusicPlayTime->start();
    else if (!m_player->countDownActive() && tmrMusicPlayTime->isActive())
        tmrMusicPlayTime->stop();
}

void Engine::btnPlayClick(int tag) {
    m_player->btnPlayClick(tag);
}

bool Engine::StopQueueEntry(quint64 entryId) {
    return m_player->StopQueueEntry(entryId);
}

bool Engine::AuditionPlan(PlanKind kind, qint64 planId) {
    const PlanTable& list = m_lists.ForKind(kind);
    const int row = list.RowOfId(planId);
    if (row < 0)
        return false;
    m_player->AuditionMusic(list.At(row).music);
    return true;
}

void Engine::RunLogCommand(RunLog::Command command) {
    m_runLog->Run(command);
}

void Engine::trckbrLeftChange(int position) {
    m_player->trckbrLeftChange(position);
    m_volumeSave->start();
}

void Engine::trckbrRightChange(int position) {
    m_player->trckbrRightChange(position);
    m_volumeSave->start();
}

VolumePositions Engine::GetVolume() const {
    return m_player->GetVolume();
}

void Engine::GetSetting() {
    m_shutdownTick->GetSetting();
    emit settingsReread();
}

void Engine::restoreVolume() {
    if (const std::optional<quint32> volume = ReadSettings().volume)
        m_audio.setVolume(*volume);
}

void Engine::saveVolume() {
    // Only a refused write is told (once); the volume is saved again at its next change.
    WriteVolume(m_audio.volume());
}
