#include "core/playback/Player.h"

#include "core/Clock.h"
#include "core/messages/Reporter.h"
#include "core/model/PlanStatus.h"
#include "core/model/RunLog.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/playback/AudioOutput.h"
#include "core/storage/Database.h"
#include "core/storage/WriteBatch.h"

#include <QStringList>
#include <QTime>

namespace {

// The day a queue entry's plan came due: kept in the entry by the scheduler; a one-time plan
// restored at start-up has its play date; any other entry counts as due today.
QDate entryDue(const QueueEntry& entry, const QDate& today) {
    if (entry.due.isValid())
        return entry.due;
    if (entry.plan.kind == PlanKind::Once && entry.plan.playDate.isValid())
        return entry.plan.playDate;
    return today;
}

// The moment a queue entry's plan ends: its end time on the day it came due. Invalid without a
// valid end time.
QDateTime entryEnd(const QueueEntry& entry, const QDate& today) {
    return entry.plan.end.isValid() ? QDateTime(entryDue(entry, today), entry.plan.end)
                                    : QDateTime();
}

// Whole seconds of a length: the count-down shows and counts whole seconds.
qint64 wholeSeconds(qint64 ms) {
    return ms > 0 ? ms / 1000 * 1000 : 0;
}

// Well inside the output's idle release (a minute), well past the scheduler's preload lead.
constexpr int kPreloadRenewSeconds = 30;
} // namespace

Player::Player(PlanLists& lists, AudioOutput& audio, Clock& clock, RunLog& runLog,
               Reporter& reporter, QObject* parent)
    : QObject(parent), m_lists(lists), m_audio(audio), m_clock(clock), m_runLog(runLog),
      m_reporter(reporter), m_shown(display()) {}

QString Player::MillisecondToHHMMSS(qint64 m) {
    if (m < 0)
        m = 0;
    return QString::asprintf("%.2lld:%.2lld:%.2lld", m / 3600000, (m / 60000) % 60,
                             (m / 1000) % 60);
}

QString Player::remainingPlanText() const {
    return TimeText(m_planEnd);
}

Player::Display Player::display() const {
    return {remainingPlanText(), allTimeText(), remainingTimeText(), m_playEnabled, m_pauseEnabled,
            m_stopEnabled,       m_countDown,   heldStatusText(),    holdNoteText()};
}

QString Player::HeldStatusText(Hold hold) {
    switch (hold) {
    case Hold::Paused:
        return kShownPaused;
    case Hold::Stopped:
        return kShownStopped;
    case Hold::None:
        break;
    }
    return {};
}

QString Player::HoldNoteText(Hold hold, const QDateTime& until) {
    if (hold == Hold::None)
        return {};
    return QStringLiteral("%1，计划结束时间 %2 后播放下一个")
        .arg(HeldStatusText(hold), TimeText(until.time()));
}

void Player::notify() {
    const Display now = display();
    if (now == m_shown)
        return;
    m_shown = now;
    emit stateChanged();
}

void Player::setButtons(bool play, bool pause, bool stop) {
    m_playEnabled = play;
    m_pauseEnabled = pause;
    m_stopEnabled = stop;
}

bool Player::checkDevice() {
    QString error;
    if (m_audio.ensureDevice(&error)) {
        m_deviceReported = false; // back again: a later loss is reported anew
        return true;
    }
    if (m_deviceReported)
        return false;
    // Set before the box opens: its nested event loop runs further ticks.
    m_deviceReported = true;
    m_reporter.error(error.isEmpty() ? QStringLiteral("无法打开声音设备") : error); // says it once
    return false;
}

void Player::tmrCheckPlayingTimer() {
    const Reporter::TimedPath timedPath(m_reporter);
    const WriteBatch batch(m_lists.db());
    if (!endHeldPlan() && m_hold == Hold::Stopped && !m_planActive && !m_audio.isOpen())
        showStoppedHold(); // the time left until the end time counts down
    // The device is only watched while it is needed (music open, plans queued) or while it is
    // missing; otherwise a check would keep a resting device open.
    const bool deviceNeeded =
        m_deviceReported || m_audio.isOpen() || m_lists.playing.RowCount() > 0;
    if (deviceNeeded && !checkDevice() && m_planActive && m_lists.playing.RowCount() > 0 &&
        m_lists.playing.HeadStatus() == Status::Playing) {
        // The sound went away under the playing plan: it did not play to its end.
        endPlan(Status::Failed);
    }
    // A head whose music cannot be opened ends at once and the next waiting row starts now.
    for (int tries = m_lists.playing.RowCount(); tries > 0; --tries) {
        if (m_lists.playing.HeadStatus() != Status::Waiting)
            break;
        if (startHead())
            break;
    }
    notify();
}

bool Player::startHead() {
    const QueueEntry entry = m_lists.playing.At(0);
    const Plan& head = entry.plan;
    const QDateTime now = m_clock.now();
    const QDate due = entryDue(entry, now.date());
    if (m_runLog.HasFinalRow(head, due)) {
        // Its occurrence has had its outcome (a plan cut by the end of the program and
        // recorded at the next start): it never sounds again.
        m_lists.playing.RemoveAt(0);
        return false;
    }
    const QDateTime end = entryEnd(entry, now.date());
    if (end.isValid() && now >= end) {
        // It waited past its end (behind a longer plan, or restored from an earlier day): a
        // second of sound would be no play at all, so it is recorded as missed, not started.
        // An audition that plays meanwhile is left alone.
        m_lists.playing.RemoveAt(0);
        recordEnd(head, Status::Missed, due);
        return false;
    }
    m_lists.playing.Update(0, [](QueueEntry& e) { e.plan.status = Status::Playing; });
    m_planEnd = head.end;
    m_audio.close();
    m_planActive = true;
    QString error;
    if (StartPlaying(head.music, &error))
        return true;

    // The plan did not play: it leaves the queue as failed, never as a success.
    endPlan(Status::Failed);
    if (!m_deviceReported) // a missing device has been reported once already
        m_reporter.error(QStringLiteral("计划“%1”的音乐无法播放: %2").arg(head.name, error));
    return false;
}

bool Player::StartPlaying(const QString& musicUrl, QString* error) {
    m_audio.setFileName(musicUrl);
    if (m_audio.isPaused()) {
        // Resume: the labels stay, so the count-down goes on from where it stopped.
        if (m_hold == Hold::Paused)
            m_hold = Hold::None; // the paused plan plays on and ends as usual
        m_audio.resume();
        m_audio.play();
    } else {
        QString reason;
        if (!m_audio.open(&reason)) {
            if (error)
                *error = reason;
            return false;
        }
        if (musicUrl == m_preloaded)
            m_preloaded.clear(); // the preloaded copy is used up
        m_audio.play();
        if (!m_planActive)
            m_planEnd = QTime(0, 0); // an audition: no plan's end time
        m_allMs = wholeSeconds(m_audio.lengthMs());
        m_remainingMs = m_allMs;
    }
    m_countDown = true;
    setButtons(false, true, true);
    notify();
    return true;
}

void Player::PausePlaying() {
    m_countDown = false;
    m_audio.pause();
    setButtons(true, false, false);
    notify();
}

void Player::StopPlaying() {
    m_countDown = false;
    m_audio.close();
    m_planActive = false;
    m_planEnd = QTime(0, 0);
    m_allMs = 0;
    m_remainingMs = 0;
    setButtons(false, false, false);
    if (m_hold == Hold::Stopped)
        showStoppedHold();
    notify();
}

void Player::showStoppedHold() {
    const QDateTime now = m_clock.now();
    m_planEnd = m_holdUntil.time();
    m_allMs = m_heldLengthMs;
    // Rounded up: the last second before the end time still reads "00:00:01".
    const qint64 left = qMax<qint64>(0, now.msecsTo(m_holdUntil));
    m_remainingMs = (left + 999) / 1000 * 1000;
    setButtons(true, false, false);
}

void Player::restartStoppedPlan() {
    const Plan head = m_lists.playing.At(0).plan;
    m_hold = Hold::None; // it plays on and ends as usual
    m_planEnd = head.end;
    m_planActive = true;
    QString error;
    if (StartPlaying(head.music, &error))
        return;
    // Still stopped: it keeps the head until its end time, as before the click.
    m_hold = Hold::Stopped;
    StopPlaying();
    m_reporter.error(QStringLiteral("无法播放: ") + error);
}

void Player::tmrMusicPlayTimeTimer() {
    const Reporter::TimedPath timedPath(m_reporter);
    if (!m_countDown)
        return; // a late event after the count-down was switched off

    bool finished = m_remainingMs < 1000;
    if (!finished && m_planActive)
        finished = m_planEnd.isValid() && m_clock.now().time() >= m_planEnd;
    if (!finished) {
        m_remainingMs -= 1000;
        notify();
        return;
    }
    if (m_planActive && m_lists.playing.RowCount() > 0)
        endPlan(Status::Done);
    else
        StopPlaying(); // an audition with no plan has played its file to the end
}

void Player::endPlan(Status status) {
    const QueueEntry entry = m_lists.playing.At(0);
    const QDate due = entryDue(entry, m_clock.now().date());
    // Queue and player first: an error box of a later step runs a nested event loop, in which
    // the ticks must find the plan gone, not end it a second time.
    m_lists.playing.RemoveAt(0);
    m_hold = Hold::None;
    StopPlaying();
    recordEnd(entry.plan, status, due);
}

void Player::recordEnd(const Plan& plan, Status status, const QDate& due) {
    m_runLog.WriteRunLog(plan, status, {}, due);
    // After every plan end the log shows today again (once per tick when plans end together).
    WriteBatch::Reload(m_lists.db(), &m_lists.log, [this] { m_runLog.ShowRunLog(true); });
    if (plan.kind == PlanKind::Once)
        SetPlanStatus(m_lists.db(), m_reporter, PlanKind::Once, m_lists.once, status, plan.id);
}

void Player::btnPlayClick(int tag) {
    switch (tag) {
    case 1: {
        if (m_hold == Hold::Stopped && !m_audio.isOpen() && headKey() == m_heldPlan) {
            restartStoppedPlan();
            break;
        }
        QString error;
        if (!StartPlaying(m_audio.fileName(), &error)) {
            if (!m_planActive)
                StopPlaying();
            m_reporter.error(QStringLiteral("无法播放: ") + error);
        }
        break;
    }
    case 2:
        if (m_planActive) // held first, so that the pause's notice says so
            holdHead(Hold::Paused);
        PausePlaying();
        break;
    case 3:
        if (m_planActive)
            holdHead(Hold::Stopped);
        StopPlaying();
        break;
    default:
        break;
    }
}

void Player::holdHead(Hold how) {
    const QueueTable& queue = m_lists.playing;
    if (queue.HeadStatus() != Status::Playing)
        return;
    if (m_hold == Hold::None) {
        // The end time on the day it was held; a plan held past its end time, or with no valid
        // end time, ends at the next playing tick.
        const QDateTime now = m_clock.now();
        const QTime& end = queue.At(0).plan.end;
        m_holdUntil = end.isValid() ? QDateTime(now.date(), end) : now;
        m_heldPlan = headKey();
        m_heldLengthMs = m_allMs;
    }
    m_hold = how;
}

QString Player::headKey() const {
    const QueueTable& queue = m_lists.playing;
    if (queue.RowCount() == 0)
        return {};
    // Kind and name: the queue holds one row of each.
    const Plan& head = queue.At(0).plan;
    return QString::number(static_cast<int>(head.kind)) + QLatin1Char('\n') + head.name;
}

bool Player::endHeldPlan() {
    if (m_hold == Hold::None)
        return false;
    QueueTable& queue = m_lists.playing;
    if (headKey() != m_heldPlan || queue.HeadStatus() != Status::Playing) {
        m_hold = Hold::None; // the held plan has left the queue some other way
        if (!m_planActive && !m_audio.isOpen())
            StopPlaying(); // the stopped plan's display goes with it
        return false;
    }
    if (m_clock.now() < m_holdUntil)
        return false;
    m_hold = Hold::None;
    const QueueEntry entry = queue.At(0);
    const QDate due = entryDue(entry, m_clock.now().date());
    queue.RemoveAt(0);
    // The paused music, or the stopped plan's display; after the stop button an audition may
    // play on.
    if (m_planActive || !m_audio.isOpen())
        StopPlaying();
    recordEnd(entry.plan, Status::UserStopped, due);
    return true;
}

bool Player::StopQueueEntry(quint64 entryId) {
    QueueTable& queue = m_lists.playing;
    const int row = queue.RowOfEntry(entryId);
    if (row < 0)
        return false;
    const QueueEntry entry = queue.At(row);
    const QDate due = entryDue(entry, m_clock.now().date());
    const bool playing = entry.plan.status == Status::Playing;
    if (playing)
        m_hold = Hold::None; // a held plan leaves now, not at its end time
    queue.RemoveAt(row);
    // Stop the music only when it is this plan's: an audition started after the stop button
    // plays on.
    if (playing && (m_planActive || !m_audio.isOpen()))
        StopPlaying();
    recordEnd(entry.plan, Status::UserStopped, due);
    notify();
    return true;
}

void Player::AuditionMusic(const QString& music) {
    QString error;
    if (StartPlaying(music, &error))
        return;
    // A plan whose music was replaced still ends at its end time; without one, back to idle.
    if (!m_planActive)
        StopPlaying();
    m_reporter.error(QStringLiteral("无法播放: ") + error);
}

void Player::trckbrLeftChange(int position) {
    const quint32 value = m_audio.volume();
    m_audio.setVolume((value & 0xFFFF0000u) | (quint32(qBound(0, position, 255)) << 8));
}

void Player::trckbrRightChange(int position) {
    const quint32 value = m_audio.volume();
    m_audio.setVolume((value & 0x0000FFFFu) | (quint32(qBound(0, position, 255)) << 24));
}

VolumePositions Player::GetVolume() const {
    const quint32 value = m_audio.volume();
    return {int((value & 0xFFFFu) >> 8), int(value >> 24)};
}

void Player::PreloadMusic(const QString& musicUrl) {
    if (musicUrl.isEmpty())
        return;
    // Asked every second ahead of a plan: loaded once. A load that was never used (its plan did
    // not start) may have been dropped with the resting device, so a later ask loads it again,
    // which also opens the device ahead of the next plan.
    const QDateTime now = m_clock.now();
    if (musicUrl == m_preloaded && m_preloadedAt.isValid() && m_preloadedAt <= now &&
        m_preloadedAt.secsTo(now) < kPreloadRenewSeconds)
        return;
    m_preloaded = musicUrl;
    m_preloadedAt = now;
    m_audio.preload(musicUrl);
}
