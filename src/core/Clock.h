#pragma once

#include <QDateTime>

// The only way core code reads the time, so that tests can run any date and second.
class Clock {
public:
    virtual ~Clock() = default;
    // Current local date and time.
    virtual QDateTime now() const = 0;
    // Sleeps until the instant (milliseconds since the epoch) when it is at most maxMs ahead, so
    // that a second's plans can start on its boundary; returns at once when it has passed or is
    // further ahead. A clock that is not the real one (a test's) does not sleep.
    virtual void sleepUntil(qint64 msecsSinceEpoch, int maxMs) {
        Q_UNUSED(msecsSinceEpoch)
        Q_UNUSED(maxMs)
    }
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    void sleepUntil(qint64 msecsSinceEpoch, int maxMs) override;
};
