/*
 * Runs the timed shutdown and restart. tmrShutdownTimer turns the clock into a run of epoch
 * seconds not yet evaluated and hands each to evaluateSecond, which checks it against the power
 * slots through due. A matching slot starts its power command first and only then asks the user,
 * without waiting for the answer. The answer's callback aborts only on No, only while this object
 * lives (a weak_ptr to m_alive), and only while the counter still equals the number its command
 * was given.
 */
#include "core/schedule/ShutdownTick.h"

#include "core/messages/Reporter.h"

namespace {

const QString kShutdownQuestion =
    QStringLiteral("您设置了【定时关机】功能\r\r电脑将在【一分钟内关闭】\r\r"
                   "如须取消这次关机操作，请选择【否】 ");
const QString kRestartQuestion =
    QStringLiteral("您设置了【定时重启】功能\r\r电脑将在【一分钟内重启】\r\r"
                   "如须取消这次重启操作，请选择【否】 ");

} // namespace

ShutdownTick::ShutdownTick(Clock& clock, PowerControl& power, Reporter& reporter)
    : m_clock(clock), m_reporter(reporter), m_power(power) {}

void ShutdownTick::GetSetting() {
    m_slots = ReadSettings().powerSlots;
}

void ShutdownTick::tmrShutdownTimer() {
    const Reporter::TimedPath timedPath(m_reporter);
    const qint64 now = m_clock.now().toSecsSinceEpoch();
    qint64 first = now;
    if (m_started) {
        if (now == m_lastSecond)
            return;
        // Example with m_lastSecond 100: now 103 evaluates 101 to 103; now 107 (gap 7, more than
        // kCatchUpSeconds + 1) evaluates only 107; now 98, a clock stepped back, evaluates only
        // 98.
        if (now > m_lastSecond && now - m_lastSecond <= kCatchUpSeconds + 1)
            first = m_lastSecond + 1;
    }
    m_started = true;
    m_lastSecond = now;
    for (qint64 second = first; second <= now; ++second)
        evaluateSecond(second);
}

void ShutdownTick::evaluateSecond(qint64 second) {
    // The second is turned into a local time of day, so slots are matched against wall-clock time.
    const QTime timeOfDay = QDateTime::fromSecsSinceEpoch(second).time();
    // Any answer but Yes cancels the command asked about, while it is the pending one.
    auto abortUnlessYes = [this, alive = std::weak_ptr<bool>(m_alive)](quint64 command) {
        return [this, alive, command](bool yes) {
            if (!yes && !alive.expired() && command == m_commands)
                m_power.abort();
        };
    };
    if (due(TimedPowerSlot::Shutdown, timeOfDay)) {
        m_power.shutdown();
        // The pre-increment gives each command its own number; a later command raises m_commands,
        // so an earlier question's answer no longer matches and does nothing.
        m_reporter.askYesNoAsync(kShutdownQuestion, abortUnlessYes(++m_commands));
    }
    if (due(TimedPowerSlot::Restart, timeOfDay)) {
        m_power.restart();
        m_reporter.askYesNoAsync(kRestartQuestion, abortUnlessYes(++m_commands));
    }
}

bool ShutdownTick::due(TimedPowerSlot::Action action, const QTime& timeOfDay) const {
    // To the second: a slot time with milliseconds still matches its second.
    const int second = timeOfDay.msecsSinceStartOfDay() / 1000;
    for (const TimedPowerSlot& slot : m_slots) {
        if (slot.action == action && slot.on && slot.time.isValid() &&
            slot.time.msecsSinceStartOfDay() / 1000 == second)
            return true;
    }
    return false;
}
