/*
 * Turns a gap of unevaluated seconds into run-log rows. Each local day of the gap, capped to the
 * last kMaxDays, is cut to its slice of seconds, and the scheduler lists the plans due in that
 * slice. Each occurrence without a final row is logged as missed. All writes share one WriteBatch,
 * and the log list is reloaded once if anything was written.
 */
#include "core/schedule/MissedPlans.h"

#include "core/model/PlanStatus.h"
#include "core/model/RunLog.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/Scheduler.h"
#include "core/storage/Database.h"
#include "core/storage/WriteBatch.h"

#include <QDateTime>
#include <QTime>

MissedPlans::MissedPlans(PlanLists& lists, Scheduler& scheduler, RunLog& runLog, QObject* parent)
    : QObject(parent), m_lists(lists), m_scheduler(scheduler), m_runLog(runLog) {
    connect(&scheduler, &Scheduler::secondsMissed, this,
            [this](qint64 first, qint64 last) { Report(first, last); });
}

int MissedPlans::Report(qint64 firstSecond, qint64 lastSecond) {
    if (lastSecond < firstSecond)
        return 0;
    const QDateTime first = QDateTime::fromSecsSinceEpoch(firstSecond);
    const QDateTime last = QDateTime::fromSecsSinceEpoch(lastSecond);
    // With a gap from 1 January to 30 June, the start moves to 30 April: 62 days counting both
    // ends.
    QDate day = qMax(first.date(), last.date().addDays(-(kMaxDays - 1)));
    const WriteBatch batch(m_lists.db());
    int written = 0;
    for (; day <= last.date(); day = day.addDays(1)) {
        // Local seconds of the day inside the gap. Around a daylight-saving change this may be
        // an hour too wide; the log check keeps a plan from being reported twice all the same.
        const int from = day == first.date() ? first.time().msecsSinceStartOfDay() / 1000 : 0;
        const int to = day == last.date() ? last.time().msecsSinceStartOfDay() / 1000 : 86399;
        for (const Plan& plan : m_scheduler.DuePlans(day, from, to)) {
            if (m_runLog.HasFinalRow(plan, day))
                continue;
            m_runLog.WriteRunLog(plan, Status::Missed, QDateTime(day, plan.begin), day);
            // Only one-time plans also get a stored status; recurring ones are recorded in the log
            // alone.
            if (plan.kind == PlanKind::Once)
                SetPlanStatus(m_lists.db(), m_runLog.reporter(), PlanKind::Once, m_lists.once,
                              Status::Missed, plan.id);
            ++written;
        }
    }
    if (written > 0)
        WriteBatch::Reload(m_lists.db(), &m_lists.log, [this] { m_runLog.ShowRunLog(true); });
    return written;
}
