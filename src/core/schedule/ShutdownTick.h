#pragma once

#include "core/Clock.h"
#include "core/schedule/PowerControl.h"

#include <QString>

#include <memory>

// The timed shutdown and restart: three shutdown and three restart slots of the settings file,
// checked by a once-a-second tick. When a switched-on slot's time text equals the clock's
// "HH:mm:ss", the command starts first and then the user is asked whether to let it happen;
// any answer but Yes aborts it. The question does not wait: the tick goes on evaluating later
// seconds (and starting later slots) while it is open, and the answer acts when it comes. A
// command started while an earlier question is open replaces the earlier command, so the
// earlier question's No no longer aborts anything.
class ShutdownTick {
public:
    ShutdownTick(Clock& clock, PowerControl& power);

    // Re-reads the twelve slot keys of section "Main" of the settings file.
    void GetSetting();

    // The tick (every second). Each wall-clock second is evaluated once: a late tick also
    // evaluates the seconds it missed, back to kCatchUpSeconds before now; a larger jump or a
    // clock stepped back evaluates only the current second.
    void tmrShutdownTimer();

    static constexpr int kCatchUpSeconds = 5;

    bool FShutdown1 = false, FShutdown2 = false, FShutdown3 = false;
    QString FShutTime1 = QStringLiteral("00:00:00"), FShutTime2 = QStringLiteral("00:00:00"),
            FShutTime3 = QStringLiteral("00:00:00");
    bool FRestart1 = false, FRestart2 = false, FRestart3 = false;
    QString FRestTime1 = QStringLiteral("00:00:00"), FRestTime2 = QStringLiteral("00:00:00"),
            FRestTime3 = QStringLiteral("00:00:00");

private:
    void evaluateSecond(qint64 second);
    bool shutdownDue(const QString& timeText) const;
    bool restartDue(const QString& timeText) const;

    Clock& m_clock;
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
