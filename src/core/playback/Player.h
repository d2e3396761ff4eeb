#pragma once

#include "core/model/PlanValues.h"

#include <QDateTime>
#include <QObject>
#include <QString>

class AudioOutput;
class Clock;
class Reporter;
class RunLog;
struct PlanLists;

inline const QString kZeroTime = QStringLiteral("00:00:00");
// The queue's head row as shown while the pause or stop button holds it (stored: "正在播放").
inline const QString kShownPaused = QStringLiteral("已暂停");
inline const QString kShownStopped = QStringLiteral("已停止");

// The two track-bar positions (0..255) of a 32-bit channel volume.
struct VolumePositions {
    int left = 0;
    int right = 0;
};

// The playing queue and the music player: starts the queue's head plan, counts its time down,
// ends it (run log, stored status of one-time plans), and serves the three play buttons, the
// queue's "停止所选计划", the plan lists' "试听" and the two channel volumes.
//
// The display (three time labels, three button states, whether the count-down runs) is plain
// state; a window mirrors it on stateChanged(), and the engine switches its one-second count-down
// timer to follow countDownActive().
class Player : public QObject {
    Q_OBJECT
public:
    Player(PlanLists& lists, AudioOutput& audio, Clock& clock, RunLog& runLog, Reporter& reporter,
           QObject* parent = nullptr);

    // The run log in which each plan's end is recorded.
    RunLog& runLog() const { return m_runLog; }

    // The playing tick: checks the sound device while it is needed, then starts the head row
    // when it waits.
    void tmrCheckPlayingTimer();
    // The one-second count-down: ends the plan or counts its remaining time down.
    void tmrMusicPlayTimeTimer();

    // Resumes the paused music, or opens and plays the file. False (with the reason) when the
    // file cannot be opened; the display is then left to the caller.
    bool StartPlaying(const QString& musicUrl, QString* error = nullptr);
    void PausePlaying();
    // Closes the player and resets the display (to the stopped plan's while the stop button
    // holds the queue); the queue is not touched.
    void StopPlaying();

    // The three buttons by tag: 1 play (resume), 2 pause, 3 stop. A plan paused or stopped by
    // them keeps the head of the queue until its end time, then ends as "用户终止播放" and the
    // next waiting row starts; resumed before then (a stopped one from the top of its music), it
    // plays on and ends as usual.
    void btnPlayClick(int tag);
    // Removes a queue entry by the user ("用户终止播放"); stops the music when it was playing.
    // False when the entry is no longer queued.
    bool StopQueueEntry(quint64 entryId);
    // Plays a music file (no queue row, no log): a plan's audition; resumes when paused.
    void AuditionMusic(const QString& music);

    void trckbrLeftChange(int position);
    void trckbrRightChange(int position);
    // The track-bar positions of the current device volume.
    VolumePositions GetVolume() const;

    // Loads a file ahead of the second it is due (asked by the scheduler); repeated requests
    // for the same file cost nothing.
    void PreloadMusic(const QString& musicUrl);

    // "HH:MM:SS" of a millisecond count (whole seconds, the rest dropped).
    static QString MillisecondToHHMMSS(qint64 m);

    // --- display state ---
    QString remainingPlanText() const;                                   // lblRemainingPlan
    QString allTimeText() const { return MillisecondToHHMMSS(m_allMs); } // lblAllTime
    QString remainingTimeText() const {
        return MillisecondToHHMMSS(m_remainingMs);
    }                                                    // lblRemainingTime
    bool playEnabled() const { return m_playEnabled; }   // btnPlay
    bool pauseEnabled() const { return m_pauseEnabled; } // btnPause
    bool stopEnabled() const { return m_stopEnabled; }   // btnStop
    bool countDownActive() const { return m_countDown; } // tmrMusicPlayTime
    // True while the music of the queue's head plan is playing or paused (not an audition).
    bool planActive() const { return m_planActive; }
    // True while the head plan was paused or stopped by the buttons and waits for its end time.
    bool planHeld() const { return m_hold != Hold::None; }
    // What holds the queue then: "已暂停" or "已停止" (the head row's shown status; the stored
    // row keeps "正在播放"), a sentence for the player panel, and when the hold ends. Empty, and
    // invalid, while nothing is held.
    QString heldStatusText() const { return HeldStatusText(m_hold); }
    QString holdNoteText() const { return HoldNoteText(m_hold, m_holdUntil); }
    QDateTime holdUntil() const { return planHeld() ? m_holdUntil : QDateTime(); }
    // The head plan was paused or stopped by a person: it ends at its end time.
    enum class Hold { None, Paused, Stopped };
    Hold hold() const { return m_hold; }
    // The same texts for a hold told by another process.
    static QString HeldStatusText(Hold hold);
    static QString HoldNoteText(Hold hold, const QDateTime& until);

signals:
    void stateChanged();

private:
    struct Display {
        QString remainingPlan, allTime, remainingTime;
        bool play, pause, stop, countDown;
        QString heldStatus, holdNote;
        bool operator==(const Display&) const = default;
    };
    Display display() const;
    void notify();

    bool startHead();
    // Removes the head row, stops the player and records how its plan ended.
    void endPlan(Status status);
    // Run log row (the plan's occurrence on its due day), today's log view, and the stored
    // status of a one-time plan.
    void recordEnd(const Plan& plan, Status status, const QDate& due);
    void setButtons(bool play, bool pause, bool stop);
    bool checkDevice();
    void holdHead(Hold how);
    // Ends a held head plan whose end time has come; true when it ended.
    bool endHeldPlan();
    // With nothing playing after the stop button: the plan's end time, its music's length and
    // the time left until the end time, and the play button to start it again.
    void showStoppedHold();
    // The play button after the stop button: the head plan's music starts again from the top.
    void restartStoppedPlan();
    QString headKey() const;

    PlanLists& m_lists;
    AudioOutput& m_audio;
    Clock& m_clock;
    RunLog& m_runLog;
    Reporter& m_reporter;

    QTime m_planEnd = QTime(0, 0); // the playing plan's end time; 00:00:00 for none
    qint64 m_allMs = 0;            // the music's length, whole seconds
    qint64 m_remainingMs = 0;      // the count-down, whole seconds
    bool m_playEnabled = false, m_pauseEnabled = false, m_stopEnabled = false;
    bool m_countDown = false;
    bool m_planActive = false;
    bool m_deviceReported = false;
    Hold m_hold = Hold::None;
    QDateTime m_holdUntil;     // when the held plan ends
    QString m_heldPlan;        // its kind and name
    qint64 m_heldLengthMs = 0; // the length of its music when it was held
    QString m_preloaded;
    QDateTime m_preloadedAt; // a preload older than this lead may have gone with a rested device
    Display m_shown;
};
