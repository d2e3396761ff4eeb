#include "core/schedule/ShutdownTick.h"

#include "core/messages/MessageCenter.h"
#include "core/messages/Prompter.h"
#include "core/model/RegionalFormats.h"
#include "core/storage/IniHelper.h"

namespace {

const QString kShutdownQuestion =
    QStringLiteral("您设置了【定时关机】功能\r\r电脑将在【一分钟内关闭】\r\r"
                   "如须取消这次关机操作，请选择【否】 ");
const QString kRestartQuestion =
    QStringLiteral("您设置了【定时重启】功能\r\r电脑将在【一分钟内重启】\r\r"
                   "如须取消这次重启操作，请选择【否】 ");
const QString kMidnight = QStringLiteral("00:00:00");

} // namespace

ShutdownTick::ShutdownTick(Clock& clock, PowerControl& power) : m_clock(clock), m_power(power) {}

void ShutdownTick::GetSetting() {
    auto readBool = [](const char* key) {
        return IniReadBool(kMainSection, QLatin1String(key), false, kConfigFileName);
    };
    auto readText = [](const char* key) {
        return IniReadString(kMainSection, QLatin1String(key), kMidnight, kConfigFileName);
    };
    FShutdown1 = readBool("Shutdown1");
    FShutdown2 = readBool("Shutdown2");
    FShutdown3 = readBool("Shutdown3");
    FShutTime1 = readText("ShutTime1");
    FShutTime2 = readText("ShutTime2");
    FShutTime3 = readText("ShutTime3");
    FRestart1 = readBool("Restart1");
    FRestart2 = readBool("Restart2");
    FRestart3 = readBool("Restart3");
    FRestTime1 = readText("RestTime1");
    FRestTime2 = readText("RestTime2");
    FRestTime3 = readText("RestTime3");
}

void ShutdownTick::tmrShutdownTimer() {
    TimedPathScope timedPath;
    const qint64 now = m_clock.now().toSecsSinceEpoch();
    qint64 first = now;
    if (m_started) {
        if (now == m_lastSecond)
            return;
        if (now > m_lastSecond && now - m_lastSecond <= kCatchUpSeconds + 1)
            first = m_lastSecond + 1;
    }
    m_started = true;
    m_lastSecond = now;
    for (qint64 second = first; second <= now; ++second)
        evaluateSecond(second);
}

void ShutdownTick::evaluateSecond(qint64 second) {
    const QString timeText =
        QDateTime::fromSecsSinceEpoch(second).toString(QLatin1String(kTimeFormat));
    // Any answer but Yes cancels the command asked about, while it is the pending one.
    auto abortUnlessYes = [this, alive = std::weak_ptr<bool>(m_alive)](quint64 command) {
        return [this, alive, command](bool yes) {
            if (!yes && !alive.expired() && command == m_commands)
                m_power.abort();
        };
    };
    if (shutdownDue(timeText)) {
        m_power.shutdown();
        AskYesNoAsync(kShutdownQuestion, abortUnlessYes(++m_commands));
    }
    if (restartDue(timeText)) {
        m_power.restart();
        AskYesNoAsync(kRestartQuestion, abortUnlessYes(++m_commands));
    }
}

bool ShutdownTick::shutdownDue(const QString& t) const {
    return (FShutdown1 && FShutTime1 == t) || (FShutdown2 && FShutTime2 == t) ||
           (FShutdown3 && FShutTime3 == t);
}

bool ShutdownTick::restartDue(const QString& t) const {
    return (FRestart1 && FRestTime1 == t) || (FRestart2 && FRestTime2 == t) ||
           (FRestart3 && FRestTime3 == t);
}
