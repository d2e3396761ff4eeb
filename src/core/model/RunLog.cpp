/*
 * Keeps the run log. It writes one tb_Log row for each finished plan occurrence, answers whether
 * an occurrence already has its final row, and reloads the log list. Answers come from an
 * in-memory set of occurrence keys per day. Each set is filled from tb_Log the first time its day
 * is asked about, and by every write of this run. At most kKeptDays days are held, and the one
 * farthest from the day asked is dropped first. Clearing m_loadedDays forces a reread but keeps
 * the keys this run added.
 */
#include "core/model/RunLog.h"

#include "core/Clock.h"
#include "core/messages/Reporter.h"
#include "core/model/RunLogRows.h"
#include "core/model/ShowFailure.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

RunLog::RunLog(PlanLists& lists, Clock& clock, Reporter& reporter, QObject* parent)
    : QObject(parent), m_lists(lists), m_clock(clock), m_reporter(reporter) {}

// Kind text, name and start time joined by line breaks. This is the same shape loadDay builds from
// a row's PlanType, PlanName and BeginTime columns, so a written key and a read key compare equal.
QString RunLog::occurrenceKey(const Plan& plan) {
    return KindText(plan.kind) + QLatin1Char('\n') + plan.name + QLatin1Char('\n') +
           TimeText(plan.begin);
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
    // Stamps are "yyyy-MM-dd HH:mm:ss" texts, so string order is time order, and a bare date sorts
    // before every stamp of that day: the range covers `day` and the day after it.
    if (!m_lists.db().queryFields(sql, {day.toString(format), day.addDays(2).toString(format)},
                                  fields, &rows))
        return false;
    keepRoomFor(day);
    const QString dayText = day.toString(format);
    const QString nextText = day.addDays(1).toString(format);
    // operator[] creates the day's set even when no row matches, so a loaded day with no rows
    // reads as an empty set.
    QSet<QString>& keys = m_finalRows[day];
    for (const QStringList& row : rows) {
        const QString& begin = row[2];
        // The date part of the stamp; mid(11) skips the blank and leaves the fixed-width
        // "HH:mm:ss", which compares as text with BeginTime.
        const QString stampDate = row[3].left(10);
        const QString stampTime = row[3].mid(11);
        // For a plan starting at 08:00:00, a row stamped 08:00:00 on `day` counts, and so does one
        // stamped 07:59:59 on the next day; a row stamped 08:00:00 on the next day belongs to that
        // next day.
        if ((stampDate == dayText && stampTime >= begin) ||
            (stampDate == nextText && stampTime < begin))
            keys.insert(row[0] + QLatin1Char('\n') + row[1] + QLatin1Char('\n') + begin);
    }
    // Marked only on success, so a failed query is tried again on the next ask.
    m_loadedDays.insert(day);
    return true;
}

void RunLog::keepRoomFor(const QDate& day) {
    // Nothing to evict when the day already has a set or fewer than kKeptDays are held. Otherwise
    // one day goes, so the count stays at kKeptDays once the caller adds `day`.
    if (m_finalRows.contains(day) || m_finalRows.size() < kKeptDays)
        return;
    // Drop the day farthest from the one asked for.
    auto farthest = m_finalRows.begin();
    for (auto it = m_finalRows.begin(); it != m_finalRows.end(); ++it) {
        // Strictly greater, so on a tie the day met first in hash order stays chosen.
        if (qAbs(it.key().daysTo(day)) > qAbs(farthest.key().daysTo(day)))
            farthest = it;
    }
    // The loaded mark goes with the set, so asking about the evicted day again rereads it from
    // tb_Log.
    m_loadedDays.remove(farthest.key());
    m_finalRows.erase(farthest);
}

bool RunLog::HasFinalRow(const Plan& plan, const QDate& day) {
    // loadDay leaves the day unmarked on failure; the keys this run wrote for it are still checked
    // below.
    if (!m_loadedDays.contains(day))
        loadDay(day); // when the query fails, what this run wrote is still known
    const auto keys = m_finalRows.constFind(day);
    return keys != m_finalRows.constEnd() && keys->contains(occurrenceKey(plan));
}

bool RunLog::WriteRunLog(const Plan& plan, Status outcome, const QDateTime& when,
                         const QDate& day) {
    const QDateTime at = when.isValid() ? when : m_clock.now();
    const QString stamp = StampText(at);
    QDate occurrence = day;
    // Without a given day, the occurrence is the stamp's date, or the day before when the stamp is
    // earlier than the plan's start. Example: stamped 06:00 for a plan starting at 08:00 gives the
    // previous day.
    if (!occurrence.isValid()) {
        occurrence = at.date();
        if (plan.begin.isValid() && at.time() < plan.begin)
            occurrence = occurrence.addDays(-1);
    }
    // Counted also when the write fails (a full disk): the occurrence has had its outcome and
    // must not sound again in this run.
    keepRoomFor(occurrence);
    // Recorded before the insert runs, so the outcome sticks even when the statement fails.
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
    Plan ended = plan;
    ended.status = outcome;
    // The stamp fills CreateTime, and the nine PlanFields texts fill the other nine placeholders
    // in column order. The copy carries the outcome as its Status.
    SqlParams params = {stamp};
    for (const QString& field : PlanFields(ended))
        params << field;
    const DbResult result = m_lists.db().execute(sql, params);
    ShowDbFailure(m_reporter, result);
    return result.ok();
}

bool RunLog::ShowRunLog(bool todayOnly) {
    const QString caption = todayOnly ? kLogCaptionToday : kLogCaptionAll;
    // captionChanged is emitted only when the view actually changes.
    if (caption != m_caption) {
        m_caption = caption;
        emit captionChanged(m_caption);
    }

    // Read everything before touching the list, so that a failure leaves it as it was.
    std::vector<LogEntry> entries;
    if (const DbResult result =
            ReadRunLogRows(m_lists.db(), todayOnly ? RunLogView::Today : RunLogView::All,
                           m_clock.now().date(), 0, -1, &entries);
        !result) {
        ShowDbFailure(m_reporter, result);
        return false;
    }
    // The list is replaced only after the whole read succeeded.
    m_lists.log.Assign(std::move(entries));
    return true;
}

void RunLog::DeleteAllRunLog() {
    ShowDbFailure(m_reporter,
                  m_lists.db().execute(SqlLines({QStringLiteral(" delete from tb_Log ")})));
    // The cache is emptied whatever the delete's outcome, so later checks reread tb_Log and no
    // longer see what this run wrote.
    m_finalRows.clear();
    m_loadedDays.clear();
    m_lists.log.Clear();
}

void RunLog::Run(Command command) {
    switch (command) {
    case Command::ShowToday:
        ShowRunLog(true);
        break;
    case Command::ShowAll:
        ShowRunLog(false);
        break;
    case Command::DeleteAll:
        DeleteAllRunLog();
        break;
    }
}
