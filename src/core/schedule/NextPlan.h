#pragma once

#include "core/schedule/DayPreview.h"

#include <QDateTime>
#include <QObject>

#include <utility>
#include <vector>

class Clock;
struct PlanLists;

// The next plan that will sound today and the time left until it starts, from the same
// prediction as the day preview. The rows of each plan list that fall on today are kept and
// worked out again only for the list that changed (all of them when the holidays, the day rules or
// the date change); the queue is walked again after any change and once a minute, so that music
// files that appear, change or go away are seen. A one-time plan whose second has passed without it
// being queued drops out.
class NextPlan : public QObject {
    Q_OBJECT
public:
    static constexpr int kRecheckSeconds = 60;

    NextPlan(const PlanLists& lists, const Clock& clock, MusicLengthFn length,
             QObject* parent = nullptr);

    // Brings the prediction and the next plan up to the clock; emits changed() when the next
    // plan, the time left or the holiday moved.
    void Update();

    // The head of the queue was paused or stopped and holds the queue until this moment
    // (invalid: nothing is held). Nothing starts before it: the row waiting behind the head,
    // else the next predicted plan, starts then.
    void setHoldUntil(const QDateTime& until);

    // Whether a plan is still to sound today; its row (kind, name and music; predicted start)
    // and the seconds until its start.
    bool hasNext() const { return m_hasNext; }
    const PreviewRow& next() const { return m_next; }
    int secondsToGo() const { return m_secondsToGo; }
    // Whether the next plan starts later because the queue's head is held (setHoldUntil).
    bool heldBack() const { return m_heldBack; }
    // Whether an enabled holiday period holds today, and its name.
    bool holiday() const { return m_holiday; }
    const QString& holidayName() const { return m_holidayName; }
    // The holiday and rules of today.
    const DayKind& dayKind() const { return m_dayKind; }

signals:
    void changed();

private:
    void markStale(int kind);
    void queueUpdate();
    // Brings the kept rows up to today; true when any of them changed.
    bool refreshRows(const QDateTime& now);
    // Marks the one-time rows stale when the clock crossed the start of one of them.
    void markPassed(const QDateTime& now);

    const PlanLists& m_lists;
    const Clock& m_clock;
    MusicLengthFn m_length;
    bool m_updateQueued = false;

    QDate m_date;
    bool m_holidayStale = true;
    bool m_holiday = false;
    QString m_holidayName;
    DayKind m_dayKind;
    std::vector<PreviewRow> m_rows[4]; // one-time, daily, weekly, monthly
    bool m_rowsStale[4] = {true, true, true, true};
    int m_passedBefore = -1; // see PassedBefore
    qint64 m_walkedAt = 0;   // when the queue was last walked, ms since the epoch
    // The rows that will sound, by predicted start (a queue starts its rows in order).
    std::vector<std::pair<int, const PreviewRow*>> m_sounding;

    // Moves the next plan behind a held head of the queue.
    const PreviewRow* applyHold(const PreviewRow* best, const QDateTime& now);

    QDateTime m_holdUntil;
    PreviewRow m_held; // the next plan as the hold makes it
    bool m_hasNext = false;
    bool m_heldBack = false;
    PreviewRow m_next;
    int m_secondsToGo = 0;
};
