#pragma once

#include "core/Clock.h"
#include "core/schedule/PowerControl.h"
#include "core/storage/Settings.h"

#include <QList>

class Reporter;

#include <memory>

// The timed shutdown and restart: the shutdown and restart slots of the settings file, checked
// by a once-a-second tick. When a switched-on slot's time is the time of day of the second
// being evaluated, the command starts first and then the user is asked whether to let it
// happen; any answer but Yes aborts it. The question does not wait: the tick goes on evaluating
// later seconds (and starting later slots) while it is open, and the answer acts when it comes.
// A command started while an earlier question is open replaces the earlier command, so the
// earlier question's No no longer aborts anything.
class ShutdownTick {
public:
    ShutdownTick(Clock& clock, PowerControl& power, Reporter& reporter);

    // Re-reads the slots from the settings file.
    void GetSetting();

    // The slots in use (every one off until the settings are read).
    const QList<TimedPowerSlot>& powerSlots() const { return m_slots; }
    void setPowerSlots(const QList<TimedPowerSlot>& slotList) { m_slots = slotList; }

    // The tick (every second). Each wall-clock second is evaluated once: a late tick also
    // evaluates the seconds it missed, back to kCatchUpSeconds before now; a larger jump or a
    // clock stepped back evaluates only the current second.
    void tmrShutdownTimer();

    static constexpr int kCatchUpSeconds = 5;

private:
    void evaluateSecond(qint64 second);
    bool due(TimedPowerSlot::Action action, const QTime& timeOfDay) const;

    QList<TimedPowerSlot> m_slots = Settings::defaultPowerSlots();

    Clock& m_clock;
    Reporter& m_reporter;
    PowerControl& m_power;
    // Last evaluated second since the epoch; none before the first tick.
    qint64 m_lastSecond = 0;
    bool m_started = false;
    // Counts the commands started: the system keeps one pending shutdown or restart, a later
    // command replaces an earlier one, so an answer aborts only when its command is the last.
    quint64 m_commands = 0;
    // Answers that come after this tick is gone do nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
