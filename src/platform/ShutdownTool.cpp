/*
 * Turns each power request into one detached run of the configured shutdown program with fixed
 * arguments, reporting through the optional command log what it ran, or that it could not find or
 * start it.
 */
#include "platform/ShutdownTool.h"

#include <QProcess>
#include <QStandardPaths>

ShutdownTool::ShutdownTool(QString program) : m_program(std::move(program)) {}

void ShutdownTool::shutdown() {
    run({QStringLiteral("-h"), QStringLiteral("+1")});
}

void ShutdownTool::restart() {
    run({QStringLiteral("-r"), QStringLiteral("+1")});
}

void ShutdownTool::abort() {
    run({QStringLiteral("-c")});
}

void ShutdownTool::run(const QStringList& arguments) const {
    QString executable = QStandardPaths::findExecutable(m_program);
    // Debian leaves the system folders off an ordinary user's PATH.
    if (executable.isEmpty())
        executable = QStandardPaths::findExecutable(
            m_program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (executable.isEmpty()) {
        if (m_log)
            m_log(QStringLiteral("找不到关机程序 %1").arg(m_program));
        return;
    }
    if (m_log)
        m_log(QStringLiteral("运行 %1 %2").arg(executable, arguments.join(QLatin1Char(' '))));
    // startDetached returns once the process is launched; the tool's exit status and output are
    // never looked at.
    if (!QProcess::startDetached(executable, arguments) && m_log)
        m_log(QStringLiteral("无法启动 %1").arg(executable));
}
