#include "core/model/RunLog.h"

#include "core/Clock.h"
#include "core/messages/Prompter.h"
#include "core/model/uPlanLists.h"
#include "core/storage/SqliteHelper.h"

namespace {

const QStringList kLogFields = {QStringLiteral("ID"),          QStringLiteral("CreateTime"),
                                QStringLiteral("PlanType"),    QStringLiteral("Status"),
                                QStringLiteral("PlanName"),    QStringLiteral("PlayDate"),
                                QStringLiteral("BeginTime"),   QStringLiteral("EndTime"),
                                QStringLiteral("MusicUrl"),    QStringLiteral("LimitBeginDate"),
                                QStringLiteral("LimitEndDate")};

// Log cells 1 to 11 hold the fields above; cell 12 is the limit-range cell.
constexpr int kLogCellLimitBegin = 10;
constexpr int kLogCellLimitEnd = 11;
constexpr int kLogCellLimitRange = 12;

} // namespace

RunLog::RunLog(PlanLists& lists, Clock& clock, QObject* parent)
    : QObject(parent), m_lists(lists), m_clock(clock) {}

QString RunLog::occurrenceKey(const PlanRow& plan) {
    return plan.planType + QLatin1Char('\n') + plan.planName + QLatin1Char('\n') + plan.beginTime;
}

bool RunLog::loadDay(const QDate& day) {
    // A row belongs to the day whose start second of its plan is the last one at or before its
    // stamp: read the two days from which that can be `day`.
    const QString format = QStringLiteral("yyyy-MM-dd");
    const QString sql = SqlLines({QStringLiteral(" select PlanType, PlanName, BeginTime, "),
                                  QStringLiteral(" CreateTime from tb_Log "),
                                  QStringLiteral(" where CreateTime >=? and CreateTime <? ")});
    QList<QStringList> rows;
    const QStringList fields = {QStringLiteral("PlanType"), QStringLiteral("PlanName"),
                                QStringLiteral("BeginTime"), QStringLiteral("CreateTime")};
    if (!QueryFields(sql, {day.toString(format), day.addDays(2).toString(format)}, fields, &rows))
        return false;
    keepRoomFor(day);
    const QString dayText = day.toString(format);
    const QString nextText = day.addDays(1).toString(format);
    QSet<QString>& keys = m_finalRows[day];
    for (const QStringList& row : rows) {
        const QString& begin = row[2];
        const QString stampDate = row[3].left(10);
        const QString stampTime = row[3].mid(11);
        if ((stampDate == dayText && stampTime >= begin) ||
            (stampDate == nextText && stampTime < begin))
            keys.insert(row[0] + QLatin1Char('\n') + row[1] + QLatin1Char('\n') + begin);
    }
    m_loadedDays.insert(day);
    return true;
}

void RunLog::keepRoomFor(const QDate& day) {
    if (m_finalRows.contains(day) || m_finalRows.size() < kKeptDays)
        return;
    // Drop the day farthest from the one asked for.
    auto farthest = m_finalRows.begin();
    for (auto it = m_finalRows.begin(); it != m_finalRows.end(); ++it) {
        if (qAbs(it.key().daysTo(day)) > qAbs(farthest.key().daysTo(day)))
            farthest = it;
    }
    m_loadedDays.remove(farthest.key());
    m_finalRows.erase(farthest);
}

bool RunLog::HasFinalRow(const PlanRow& plan, const QDate& day) {
    if (!m_loadedDays.contains(day))
        loadDay(day); // when the query fails, what this run wrote is still known
    const auto keys = m_finalRows.constFind(day);
    return keys != m_finalRows.constEnd() && keys->contains(occurrenceKey(plan));
}

bool RunLog::WriteRunLog(const PlanRow& plan, const QString& status, const QDateTime& when,
                         const QDate& day) {
    const QDateTime at = when.isValid() ? when : m_clock.now();
    const QString stamp = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QDate occurrence = day;
    if (!occurrence.isValid()) {
        occurrence = at.date();
        if (at.time().toString(QStringLiteral("HH:mm:ss")) < plan.beginTime)
            occurrence = occurrence.addDays(-1);
    }
    // Counted also when the write fails (a full disk): the occurrence has had its outcome and
    // must not sound again in this run.
    keepRoomFor(occurrence);
    m_finalRows[occurrence].insert(occurrenceKey(plan));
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
    const DbResult result = InsertSQL(sql, params);
    ShowDbFailure(result);
    return result.ok();
}

bool RunLog::ShowRunLog(bool todayOnly) {
    const QString caption = todayOnly ? kLogCaptionToday : kLogCaptionAll;
    if (caption != m_caption) {
        m_caption = caption;
        emit captionChanged(m_caption);
    }

    QString sql = QStringLiteral(" select * \r\n from tb_Log \r\n");
    SqlParams params;
    if (todayOnly) {
        sql += QStringLiteral(" where CreateTime like ?\r\n");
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
    list.AddRow(static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        auto& v = list.GetNodeOnRow(i)->value;
        v[0] = QString::number(i + 1);
        for (int f = 0; f < kLogFields.size(); ++f)
            v[1 + f] = rows[i][f];
        v[kLogCellLimitRange] = LimitRangeCell(v[kLogCellLimitBegin], v[kLogCellLimitEnd]);
    }
    list.EndUpdate();
    return true;
}

void RunLog::DeleteAllRunLog() {
    ShowDbFailure(DeleteSQL(SqlLines({QStringLiteral(" delete from tb_Log ")})));
    m_finalRows.clear();
    m_loadedDays.clear();
    m_lists.log.Clear();
}

void RunLog::mniLogClick(const QString& caption) {
    if (caption == kMenuLogToday)
        ShowRunLog(true);
    else if (caption == kMenuLogAll)
        ShowRunLog(false);
    else if (caption == kMenuLogDeleteAll)
        DeleteAllRunLog();
}
