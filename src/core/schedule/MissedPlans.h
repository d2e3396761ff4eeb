#pragma once

#include "core/model/PlanValues.h"

#include <QObject>
#include <QString>

class RunLog;
class Scheduler;
struct PlanLists;

// Accounts for the plans whose start second came and went while nothing evaluated it (the
// program was not running, or a tick came too late to catch it up): each such plan, on a day it
// was due, gets one run-log row "错过播放" stamped with its start second, and a one-time plan
// stores that status. An occurrence with its final run-log row (RunLog::HasFinalRow) is never
// logged again.
class MissedPlans : public QObject {
    Q_OBJECT
public:
    // Longer gaps are reported for their last days only, so that a clock set years ahead
    // cannot flood the log.
    static constexpr int kMaxDays = 62;

    // Its failures are shown through the run log's reporter.
    MissedPlans(PlanLists& lists, Scheduler& scheduler, RunLog& runLog, QObject* parent = nullptr);

    // Reports the plans due in the seconds [firstSecond, lastSecond] since the epoch; the
    // number of rows written.
    int Report(qint64 firstSecond, qint64 lastSecond);

private:
    PlanLists& m_lists;
    Scheduler& m_scheduler;
    RunLog& m_runLog;
};
