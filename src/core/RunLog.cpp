/*
 * Writes and shows the run log held in tb_Log. WriteRunLog inserts one row for a plan with a
 * status, stamped with the given time or the clock. IsPlanLogged tells whether a plan already has
 * a row for a date. ShowRunLog fills the log list with today's rows or all rows, newest first. The
 * log menu's captions choose between showing today, showing all and deleting every row; database
 * failures are shown through ShowDbFailure.
 */
#include "core/RunLog.h"

#include "core/Clock.h"
#include "core/Prompter.h"
#include "core/SqliteHelper.h"
#include "core/uPlanLists.h"

namespace {

// This order is both the column order the query returns and the order of log cells 1 to 11.
const QStringList kLogFields = {QStringLiteral("ID"),          QStringLiteral("CreateTime"),
                                QStringLiteral("PlanType"),    QStringLiteral("Status"),
                                QStringLiteral("PlanName"),    QStringLiteral("PlayDate"),
                                QStringLiteral("BeginTime"),   QStringLiteral("EndTime"),
                                QStringLiteral("MusicUrl"),    QStringLiteral("LimitBeginDate"),
                                QStringLiteral("LimitEndDate")};

// Log cells 1 to 11 hold the fields above; cell 12 is the limit-range cell.
constexpr int kLogCellLimitBegin = 10;
// LimitBeginDate is field 9 and LimitEndDate is field 10, so after the one-cell shift they land in
// cells 10 and 11.
constexpr int kLogCellLimitEnd = 11;
constexpr int kLogCellLimitRange = 12;

} // namespace

RunLog::RunLog(PlanLists& lists, Clock& clock, QObject* parent)
    : QObject(parent), m_lists(lists), m_clock(clock) {}

// Looks for a row with the same type, name and begin time whose CreateTime falls between "D
// beginTime" and "D+1 beginTime", compared as text. For example, begin time 08:00:00 covers one
// day from 08:00:00 on D. A failed query counts as not logged.
bool IsPlanLogged(const PlanRow& plan, const QDate& date) {
    const QString format = QStringLiteral("yyyy-MM-dd ");
    const QString sql = SqlLines({QStringLiteral(" select ID from tb_Log "),
                                  QStringLiteral(" where PlanType =? and PlanName =? "),
                                  QStringLiteral(" and BeginTime =? "),
                                  QStringLiteral(" and CreateTime >=? and CreateTime <? ")});
    QList<QStringList> rows;
    return QueryFields(sql,
                       {plan.planType, plan.planName, plan.beginTime,
                        date.toString(format) + plan.beginTime,
                        date.addDays(1).toString(format) + plan.beginTime},
                       {QStringLiteral("ID")}, &rows)
               .ok() &&
           !rows.isEmpty();
}

bool RunLog::WriteRunLog(const PlanRow& plan, const QString& status, const QDateTime& when) {
    // An invalid time means now. The stamp's format sorts as text in time order, which the
    // CreateTime comparisons and the ordering depend on.
    const QString stamp =
        (when.isValid() ? when : m_clock.now()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QString sql = SqlLines({
        QStringLiteral(" insert into tb_Log (CreateTime, "),
        QStringLiteral(" PlanType, Status,"),
        QStringLiteral(" PlanName, PlayDate, "),
        QStringLiteral(" BeginTime, EndTime, "),
        QStringLiteral(" MusicUrl, "),
        QStringLiteral(" LimitBeginDate, LimitEndDate ) "),
        QStringLiteral(" values(?,"),
        QStringLiteral("?,?,"),
        QStringLiteral("?,?,"),
        QStringLiteral("?,?,"),
        QStringLiteral("?,"),
        QStringLiteral("?,?)"),
    });
    const SqlParams params = {
        stamp,          plan.planType, status,        plan.planName,       plan.playDate,
        plan.beginTime, plan.endTime,  plan.musicUrl, plan.limitBeginDate, plan.limitEndDate};
    // The failure is shown here, so callers only need the returned bool.
    const DbResult result = InsertSQL(sql, params);
    ShowDbFailure(result);
    return result.ok();
}

bool RunLog::ShowRunLog(bool todayOnly) {
    const QString caption = todayOnly ? kLogCaptionToday : kLogCaptionAll;
    // The caption signal fires only when the caption changes, so refreshing the same view does not
    // emit it again.
    if (caption != m_caption) {
        m_caption = caption;
        emit captionChanged(m_caption);
    }

    QString sql = QStringLiteral(" select * \r\n from tb_Log \r\n");
    SqlParams params;
    if (todayOnly) {
        sql += QStringLiteral(" where CreateTime like ?\r\n");
        // The today filter matches the date prefix of CreateTime, as in "yyyy-MM-dd%".
        params << m_clock.now().date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('%');
    }
    sql += QStringLiteral(" order by CreateTime desc \r\n");

    // Read everything before touching the list, so that a failure leaves it as it was.
    QList<QStringList> rows;
    if (const DbResult result = QueryFields(sql, params, kLogFields, &rows); !result) {
        ShowDbFailure(result);
        return false;
    }

    TVirtualTreeAdapter& list = m_lists.log;
    list.BeginUpdate();
    list.Clear();
    // Cell 0 holds a running number from 1, not the row's ID; the ID goes into cell 1.
    list.AddRow(static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        auto& v = list.GetNodeOnRow(i)->value;
        v[0] = QString::number(i + 1);
        for (int f = 0; f < kLogFields.size(); ++f)
            v[1 + f] = rows[i][f];
        // The limit-range cell is built from the two limit cells after they have been filled.
        v[kLogCellLimitRange] = LimitRangeCell(v[kLogCellLimitBegin], v[kLogCellLimitEnd]);
    }
    list.EndUpdate();
    return true;
}

void RunLog::DeleteAllRunLog() {
    ShowDbFailure(DeleteSQL(SqlLines({QStringLiteral(" delete from tb_Log ")})));
    m_lists.log.Clear();
}

// Any other caption does nothing.
void RunLog::mniLogClick(const QString& caption) {
    if (caption == kMenuLogToday)
        ShowRunLog(true);
    else if (caption == kMenuLogAll)
        ShowRunLog(false);
    else if (caption == kMenuLogDeleteAll)
        DeleteAllRunLog();
}
