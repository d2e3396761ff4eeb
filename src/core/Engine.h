#pragma once

#include "core/messages/MessageCenter.h"
#include "core/messages/Reporter.h"
#include "core/model/RunLog.h"
#include "core/model/uPlanLists.h"
#include "core/playback/Player.h"
#include "core/storage/Database.h"

#include <QObject>
#include <QStringList>

#include <memory>

class AudioOutput;
class CheckAhead;
class Clock;
class PowerControl;
class QTimer;
class RunLog;
class RunWatch;
class Scheduler;
class ShutdownTick;

// The running schedule without any window: the seven lists and their models, the run log, the
// player (through the audio output), the scheduler, the timed shutdown (through the power
// control) and the timers that drive them. A window shows the lists' models, mirrors the
// player's display on Player::stateChanged and RunLog::captionChanged, and forwards the
// person's commands; with no window the engine runs the same (a QCoreApplication suffices).
// Messages leave through the engine's reporter (over the prompter it is given) and the signals;
// nothing here opens a box. The problems of the timed paths are kept in the engine's message
// center.
class Engine : public QObject {
    Q_OBJECT
public:
    // The database's notices and failed write batches are shown while the engine lives.
    Engine(Clock& clock, AudioOutput& audio, PowerControl& power, Database& database,
           Prompter& prompter, QObject* parent = nullptr);
    // Writes the volume back when it changed, and the run record.
    ~Engine() override;

    Clock& clock() const { return m_clock; }
    MessageCenter& messageCenter() { return m_messages; }
    // What the engine's units and the front ends' commands report through.
    Reporter& reporter() { return m_reporter; }
    PlanLists& lists() { return m_lists; }
    Database& database() const { return m_lists.db(); }
    RunLog& runLog() const { return *m_runLog; }
    Player& player() const { return *m_player; }
    Scheduler& scheduler() const { return *m_scheduler; }
    ShutdownTick& shutdownTick() const { return *m_shutdownTick; }
    // Tells of plans about to come due that will not play (CheckAhead::problemFound).
    CheckAhead& checkAhead() const { return *m_checkAhead; }

    // Start-up loading: opens the database, loads the four plan lists, the holidays, the
    // one-time plans left waiting (into the queue) and today's log, and reads the shutdown slots.
    // The plans missed while the program was not running are accounted for at the first tick.
    // Every message shown meanwhile is collected instead; they come back in one list (empty when
    // everything loaded), for the caller to show in one box.
    QStringList Load();
    // Arms the timers; they first fire once the event loop runs.
    void Start();

    // The scheduler tick, re-armed to fire just before the next second boundary, to which it
    // sleeps before it evaluates that second. Plans or holidays that another program wrote into
    // the database (an attached window, an import, a file put back at its path) are reloaded
    // first, so the second is evaluated with them.
    void tmrCheckPlanTimer();

    // Reloads the four plan lists and the holidays from the database; the failures' texts come
    // back (empty when everything loaded). A list that failed keeps its rows and is tried again
    // at the next tick.
    QStringList ReloadPlans();

    // --- commands ---
    // The play buttons by tag: 1 play (resume), 2 pause, 3 stop.
    void btnPlayClick(int tag);
    // "停止所选计划" on the queue entry with this id; false when it is no longer queued.
    bool StopQueueEntry(quint64 entryId);
    // Plays the music of a listed plan; false when no plan of the kind has the id.
    bool AuditionPlan(PlanKind kind, qint64 planId);
    void RunLogCommand(RunLog::Command command);
    // A channel volume set from its bar (0..255); written to the settings file once it rests.
    void trckbrLeftChange(int position);
    void trckbrRightChange(int position);
    // The bar positions of the current volume.
    VolumePositions GetVolume() const;
    // Re-reads the shutdown and restart slots (the settings were saved) and tells
    // settingsReread, so that what else follows the settings (the web page) applies them.
    void GetSetting();

    // The volume remembered in the settings file, applied to the audio output; and written back.
    void restoreVolume();
    void saveVolume();

signals:
    void settingsReread();

private:
    void followCountDown();
    void startRunWatch();
    // Reloads the lists when the database changed since they were read.
    void followDatabase();

    Clock& m_clock;
    AudioOutput& m_audio;

    // Declared in the order they depend on each other, so they are destroyed in reverse.
    MessageCenter m_messages;
    Reporter m_reporter;
    // Left for the storage layer until it reports through its database object.
    LeftOverReportRoute m_storageReports;
    PlanLists m_lists;
    std::unique_ptr<RunLog> m_runLog;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<Scheduler> m_scheduler;
    std::unique_ptr<RunWatch> m_runWatch;
    std::unique_ptr<CheckAhead> m_checkAhead;
    bool m_databaseLoaded = false;
    bool m_hasStamp = false; // m_stamp is the database's state the lists were read at
    DbChangeStamp m_stamp;
    bool m_runWatchStarted = false;
    std::unique_ptr<ShutdownTick> m_shutdownTick;

    QTimer* tmrCheckPlan = nullptr;
    QTimer* tmrCheckPlaying = nullptr;
    QTimer* tmrMusicPlayTime = nullptr;
    QTimer* tmrShutdown = nullptr;
    QTimer* m_volumeSave = nullptr;
    bool m_running = false;
};
