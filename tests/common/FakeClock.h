#pragma once

#include "core/Clock.h"

// A clock the test sets and moves; it holds an instant, so local time follows TZ.
class FakeClock : public Clock {
public:
    explicit FakeClock(const QDateTime& start = QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0)))
        : m_ms(start.toMSecsSinceEpoch()) {}
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(m_ms); }
    void set(const QDateTime& t) { m_ms = t.toMSecsSinceEpoch(); }
    void setMSecsSinceEpoch(qint64 ms) { m_ms = ms; }
    qint64 msecsSinceEpoch() const { return m_ms; }
    void advance(qint64 ms) { m_ms += ms; }

    // Records the instants it is asked to sleep to; it moves to them (as time would) only when
    // told to, and never further than maxMs.
    void sleepUntil(qint64 msecsSinceEpoch, int maxMs) override {
        sleeps << msecsSinceEpoch;
        if (m_sleepMoves && msecsSinceEpoch > m_ms && msecsSinceEpoch - m_ms <= maxMs)
            m_ms = msecsSinceEpoch;
    }
    void setSleepMoves(bool moves) { m_sleepMoves = moves; }
    QList<qint64> sleeps;

private:
    qint64 m_ms;
    bool m_sleepMoves = false;
};
