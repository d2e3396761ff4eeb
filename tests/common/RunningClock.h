#pragma once

#include "core/Clock.h"

#include <QElapsedTimer>

// A clock that runs at the real rate from a chosen start, so the real timers of the event loop
// meet planned seconds within a short wait.
class RunningClock : public Clock {
public:
    explicit RunningClock(const QDateTime& start) : m_start(start) { m_elapsed.start(); }
    QDateTime now() const override { return m_start.addMSecs(m_elapsed.elapsed()); }

private:
    QDateTime m_start;
    QElapsedTimer m_elapsed;
};
