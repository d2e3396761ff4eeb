#pragma once

#include "core/schedule/PowerControl.h"

#include <QString>
#include <QStringList>

#include <functional>

// Power requests through the system's shutdown tool, found on PATH (else in /usr/sbin or /sbin)
// and started detached with an argument list, never through a shell: "-h +1" powers off and
// "-r +1" restarts after one minute, "-c" cancels a pending request. A tool that is missing or
// does not start is ignored, as nobody waits for its answer.
class ShutdownTool : public PowerControl {
public:
    // program: the tool's name looked up on PATH, or an absolute path.
    explicit ShutdownTool(QString program = QStringLiteral("shutdown"));

    void shutdown() override;
    void restart() override;
    void abort() override;

    // Called with the command line of every request before it starts, and with the reason when
    // it cannot start (the windowless program logs both; nobody sees a box there).
    void setCommandLog(std::function<void(const QString&)> log) { m_log = std::move(log); }

private:
    void run(const QStringList& arguments) const;

    QString m_program;
    std::function<void(const QString&)> m_log;
};
