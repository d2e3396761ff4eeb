#include "core/playback/Player.h"

#include "core/Clock.h"
#include "core/messages/MessageCenter.h"
#include "core/messages/Prompter.h"
#include "core/model/PlanStatus.h"
#include "core/model/RunLog.h"
#include "core/model/uPlanLists.h"
#include "core/playback/AudioOutput.h"
#include "core/storage/WriteBatch.h"

#include <QStringList>
#include <QTime>

namespace {

// Milliseconds of an "H...H:mm:ss" text; -1 when it is not one.
qint64 parseDuration(const QString& text) {
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return -1;
    qint64 total = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const qint64 value = part.toLongLong(&ok);
        if (!ok || value < 0)
            return -1;
        total = total * 60 + value;
    }
    return total * 1000;
}

// The day a queue row's plan came due. That day is kept in the row by the scheduler; a one-time
// plan restored at start-up has its play date; any other row counts as due today.
QDate queueRowDue(const TVirtualTreeAdapter& queue, int row, const QDate& today) {
    const QString format = QStringLiteral("yyyy-MM-dd");
    QDate due = QDate::fromString(queue.GetCell(kPlanCellDueDate, row), format);
    if (!due.isValid() && queue.GetCell(kPlanCellType, row) == kPlanTypeOnce)
        due = QDate::fromString(queue.GetCell(kPlanCellPlayDate, row), format);
    return due.isValid() ? due : today;
}

// The moment a queue row's plan ends: its end time on the day it came due. Invalid when the end
// time is not an "HH:mm:ss" text.
QDateTime queueRowEnd(const TVirtualTreeAdapter& queue, int row, const QDate& today) {
    const QDate due = queueRowDue(queue, row, today);
    const QTime end =
        QTime::fromString(queue.GetCell(kPlanCellEnd, row), QStringLiteral("HH:mm:ss"));
    return end.isValid() ? QDateTime(due, end) : QDateTime();
}

// Well inside the output's idle release (a minute), well past the scheduler's preload lead.
constexpr int kPreloadRenewSeconds = 30;
} // namespace

Player::Player(PlanLists& lists, AudioOutput& audio, Clock& clock, RunLog& runLog, QObject* parent)
    : QObject(parent), m_lists(lists), m_audio(audio), m_clock(clock), m_runLog(runLog),
      m_shown(display()) {}

QString Player::MillisecondToHHMMSS(qint64 m) {
    if (m < 0)
        m = 0;
    return QString::asprintf("%.2lld:%.2lld:%.2lld", m / 3600000, (m / 60000) % 60,
                             (m / 1000) % 60);
}

Player::Display Player::display() const {
    return {m_remainingPlan, m_allTime,   m_remainingTime,  m_playEnabled, m_pauseEnabled,
            m_stopEnabled,   m_countDown, heldStatusText(), holdNoteText()};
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
        .arg(HeldStatusText(hold), until.time().toString(QStringLiteral("HH:mm:ss")));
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
    ShowError(error.isEmpty() ? QStringLiteral("无法打开声音设备") : error); // says it once
    return false;
}

void Player::tmrCheckPlayingTimer() {
    TimedPathScope timedPath;
    const WriteBatch batch;
    if (!endHeldPlan() && m_hold == Hold::Stopped && !m_planActive && !m_audio.isOpen())
        showStoppedHold(); // the time left until the end time counts down
    // The device is only watched while it is needed (music open, plans queued) or while it is
    // missing; otherwise a check would keep a resting device open.
    const bool deviceNeeded =
        m_deviceReported || m_audio.isOpen() || m_lists.playing.RowCount() > 0;
    if (deviceNeeded && !checkDevice() && m_planActive && m_lists.playing.RowCount() > 0 &&
        m_lists.playing.GetCell(kPlanCellStatus, 0) == kStatusPlaying) {
        // The sound went away under the playing plan: it did not play to its end.
        endPlan(kStatusFailed);
    }
    // A head whose music cannot be opened ends at once and the next waiting row starts now.
    for (int tries = m_lists.playing.RowCount(); tries > 0; --tries) {
        if (m_lists.playing.GetCell(kPlanCellStatus, 0) != kStatusWaiting)
            break;
        if (startHead())
            break;
    }
    notify();
}

bool Player::startHead() {
    const PlanRow head = ReadPlanRow(m_lists.playing, 0);
    const QDateTime now = m_clock.now();
    const QDate due = queueRowDue(m_lists.playing, 0, now.date());
    if (m_runLog.HasFinalRow(head, due)) {
        // Its occurrence has had its outcome (a plan cut by the end of the program and
        // recorded at the next start): it never sounds again.
        m_lists.playing.DeleteRow(0);
        return false;
    }
    const QDateTime end = queueRowEnd(m_lists.playing, 0, now.date());
    if (end.isValid() && now >= end) {
        // It waited past its end (behind a longer plan, or restored from an earlier day): a
        // second of sound would be no play at all, so it is recorded as missed, not started.
        // An audition that plays meanwhile is left alone.
        m_lists.playing.DeleteRow(0);
        recordEnd(head, kStatusMissed, due);
        return false;
    }
    m_lists.playing.SetCell(kPlanCellStatus, 0, kStatusPlaying);
    m_remainingPlan = head.endTime;
    m_audio.close();
    m_planActive = true;
    QString error;
    if (StartPlaying(head.musicUrl, &error))
        return true;

    // The plan did not play: it leaves the queue as failed, never as a success.
    endPlan(kStatusFailed);
    if (!m_deviceReported) // a missing device has been reported once already
        ShowError(QStringLiteral("计划“%1”的音乐无法播放: %2").arg(head.planName, error));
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
            m_remainingPlan = kZeroTime; // an audition: no plan's end time
        m_allTime = MillisecondToHHMMSS(m_audio.lengthMs());
        m_remainingTime = m_allTime;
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
    m_remainingPlan = kZeroTime;
    m_allTime = kZeroTime;
    m_remainingTime = kZeroTime;
    setButtons(false, false, false);
    if (m_hold == Hold::Stopped)
        showStoppedHold();
    notify();
}

void Player::showStoppedHold() {
    const QDateTime now = m_clock.now();
    m_remainingPlan = m_holdUntil.time().toString(QStringLiteral("HH:mm:ss"));
    m_allTime = m_heldLength;
    // Rounded up: the last second before the end time still reads "00:00:01".
    const qint64 left = qMax<qint64>(0, now.msecsTo(m_holdUntil));
    m_remainingTime = MillisecondToHHMMSS((left + 999) / 1000 * 1000);
    setButtons(true, false, false);
}

void Player::restartStoppedPlan() {
    const PlanRow head = ReadPlanRow(m_lists.playing, 0);
    m_hold = Hold::None; // it plays on and ends as usual
    m_remainingPlan = head.endTime;
    m_planActive = true;
    QString error;
    if (StartPlaying(head.musicUrl, &error))
        return;
    // Still stopped: it keeps the head until its end time, as before the click.
    m_hold = Hold::Stopped;
    StopPlaying();
    ShowError(QStringLiteral("无法播放: ") + error);
}

void Player::tmrMusicPlayTimeTimer() {
    TimedPathScope timedPath;
    if (!m_countDown)
        return; // a late event after the count-down was switched off

    bool finished = m_remainingTime == kZeroTime;
    if (!finished && m_planActive) {
        const QTime end = QTime::fromString(m_remainingPlan, QStringLiteral("HH:mm:ss"));
        finished = end.isValid() && m_clock.now().time() >= end;
    }
    if (!finished) {
        m_remainingTime = MillisecondToHHMMSS(parseDuration(m_remainingTime) - 1000);
        notify();
        return;
    }
    if (m_planActive && m_lists.playing.RowCount() > 0)
        endPlan(kStatusDone);
    else
        StopPlaying(); // an audition with no plan has played its file to the end
}

void Player::endPlan(const QString& status) {
    const PlanRow plan = ReadPlanRow(m_lists.playing, 0);
    const QDate due = queueRowDue(m_lists.playing, 0, m_clock.now().date());
    // Queue and player first: an error box of a later step runs a nested event loop, in which
    // the ticks must find the plan gone, not end it a second time.
    m_lists.playing.DeleteRow(0);
    m_hold = Hold::None;
    StopPlaying();
    recordEnd(plan, status, due);
}

void Player::recordEnd(const PlanRow& plan, const QString& status, const QDate& due) {
    m_runLog.WriteRunLog(plan, status, {}, due);
    // After every plan end the log shows today again (once per tick when plans end together).
    WriteBatch::Reload(&m_lists.log, [this] { m_runLog.ShowRunLog(true); });
    if (plan.planType == kPlanTypeOnce)
        SetPlanStatus(kPlanTypeOnce, m_lists.once, status, plan.id);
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
            ShowError(QStringLiteral("无法播放: ") + error);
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
    const TVirtualTreeAdapter& queue = m_lists.playing;
    if (queue.RowCount() == 0 || queue.GetCell(kPlanCellStatus, 0) != kStatusPlaying)
        return;
    if (m_hold == Hold::None) {
        // The end time on the day it was held; a plan held past its end time, or with no valid
        // end time, ends at the next playing tick.
        const QDateTime now = m_clock.now();
        const QTime end =
            QTime::fromString(queue.GetCell(kPlanCellEnd, 0), QStringLiteral("HH:mm:ss"));
        m_holdUntil = end.isValid() ? QDateTime(now.date(), end) : now;
        m_heldPlan = headKey();
        m_heldLength = m_allTime;
    }
    m_hold = how;
}

QString Player::headKey() const {
    const TVirtualTreeAdapter& queue = m_lists.playing;
    if (queue.RowCount() == 0)
        return {};
    // Kind and name: the queue holds one row of each.
    return queue.GetCell(kPlanCellType, 0) + QLatin1Char('\n') + queue.GetCell(kPlanCellName, 0);
}

bool Player::endHeldPlan() {
    if (m_hold == Hold::None)
        return false;
    TVirtualTreeAdapter& queue = m_lists.playing;
    if (headKey() != m_heldPlan || queue.GetCell(kPlanCellStatus, 0) != kStatusPlaying) {
        m_hold = Hold::None; // the held plan has left the queue some other way
        if (!m_planActive && !m_audio.isOpen())
            StopPlaying(); // the stopped plan's display goes with it
        return false;
    }
    if (m_clock.now() < m_holdUntil)
        return false;
    m_hold = Hold::None;
    const PlanRow plan = ReadPlanRow(queue, 0);
    const QDate due = queueRowDue(queue, 0, m_clock.now().date());
    queue.DeleteRow(0);
    // The paused music, or the stopped plan's display; after the stop button an audition may
    // play on.
    if (m_planActive || !m_audio.isOpen())
        StopPlaying();
    recordEnd(plan, kStatusUserStopped, due);
    return true;
}

void Player::mniStopThisPlanClick(int focusedRow) {
    TVirtualTreeAdapter& queue = m_lists.playing;
    if (focusedRow < 0 || focusedRow >= queue.RowCount())
        return;
    const PlanRow plan = ReadPlanRow(queue, focusedRow);
    const QDate due = queueRowDue(queue, focusedRow, m_clock.now().date());
    if (plan.status == kStatusPlaying)
        m_hold = Hold::None; // a held plan leaves now, not at its end time
    queue.DeleteRow(focusedRow);
    // Stop the music only when it is this plan's: an audition started after the stop button
    // plays on.
    if (plan.status == kStatusPlaying && (m_planActive || !m_audio.isOpen()))
        StopPlaying();
    recordEnd(plan, kStatusUserStopped, due);
    notify();
}

void Player::AuditionPlan(const TVirtualTreeAdapter& list, int focusedRow) {
    if (focusedRow < 0 || focusedRow >= list.RowCount())
        return;
    const QString music = list.GetCell(kPlanCellMusic, focusedRow);
    QString error;
    if (StartPlaying(music, &error))
        return;
    // A plan whose music was replaced still ends at its end time; without one, back to idle.
    if (!m_planActive)
        StopPlaying();
    ShowError(QStringLiteral("无法播放: ") + error);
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
