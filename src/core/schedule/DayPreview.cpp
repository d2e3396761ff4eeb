/*
 * Predicts how one day's plans will run. ListRowsOn turns each plan list into rows for the date,
 * marked by EvaluatePlan and by whether a one-time plan has passed. QueueOrder merges the four
 * lists by start second, kind and row. QueueWalk then replays the scheduler's queue and the
 * player, filling each row's predicted start and end, delay, missed mark and music error.
 * MusicLengthCache can wrap the length reader so each file is read again only when it changes.
 * FindNeverPlaying judges every enabled plan without regard to a date, and the text helpers turn
 * seconds and marks into display words.
 */
#include "core/schedule/DayPreview.h"

#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/PlanMatch.h"
#include "core/schedule/PlanStartIndex.h"
#include "core/schedule/Scheduler.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <climits>
#include <deque>

qint64 MusicLengthCache::operator()(const QString& path, QString* error) {
    const QFileInfo info(path);
    // A missing file returns before the cache is touched, so no entry is ever made for it.
    if (!info.exists()) {
        if (error)
            *error = QStringLiteral("文件不存在: ") + path;
        return kMusicFileMissing;
    }
    // A new entry starts with size -1, which no existing file has, so the first lookup of a path
    // always reads it.
    Entry& entry = m_entries[path];
    // Only a change in size or modification time causes a re-read; otherwise the stored length and
    // error are returned, including a stored failure.
    if (entry.size != info.size() || entry.modified != info.lastModified()) {
        entry.size = info.size();
        entry.modified = info.lastModified();
        entry.error.clear();
        entry.length = m_read(path, &entry.error);
    }
    if (error)
        *error = entry.error;
    return entry.length;
}

namespace {

// The queue tells plans apart by kind and name only.
size_t queueKeyHash(const Plan& plan) {
    // Seed 0 gives equal kind and name the same value in every row, which lets enqueue find queued
    // rows by it. Different plans can still share a hash, so enqueue also compares the name and
    // kind.
    return qHashMulti(0, static_cast<int>(plan.kind), plan.name);
}

// The second a plan started at `start` ends: a count-down tick each second after the start
// ends it once the counted-down length has shown "00:00:00" or the end time has come.
int endSecond(int start, int plannedEnd, qint64 lengthMs) {
    // Example: start 100 and length 30 500 ms give 100 + 30 + 1 = 131. With an end time of 120 the
    // plan ends at 120 instead. A negative planned end means no end time. An end at or before the
    // start still yields start + 1, so the walk always moves forward.
    const int byLength = start + static_cast<int>(lengthMs / 1000) + 1;
    if (plannedEnd < 0)
        return byLength;
    return std::max(start + 1, std::min(byLength, plannedEnd));
}

// Walks the day's due plans through the queue and the player, second by second of interest.
class QueueWalk {
public:
    // Both arguments are kept by reference, so they must outlive run(); PredictQueue builds and
    // runs the walk in one expression.
    QueueWalk(const std::vector<PreviewRow*>& rows, const MusicLengthFn& length)
        : m_rows(rows), m_length(length) {}

    void run() {
        std::vector<int> due;
        due.reserve(m_rows.size());
        m_inQueue.reserve(static_cast<qsizetype>(m_rows.size()));
        // Each row is reset before the walk, so a second walk over the same rows gives the same
        // result. Only rows with none of the four hold-back marks take part.
        for (int i = 0; i < static_cast<int>(m_rows.size()); ++i) {
            PreviewRow& row = *m_rows[i];
            // What the walk finds is found anew.
            row.marks &= kMarkHoliday | kMarkOutsideLimit | kMarkPassed | kMarkHeldByRule;
            row.predictedStart = row.predictedEnd = -1;
            row.delaySeconds = 0;
            row.setNote(&PreviewNotes::delayedBehind, {});
            row.setNote(&PreviewNotes::musicError, {});
            if (!(row.marks & (kMarkHoliday | kMarkOutsideLimit | kMarkPassed | kMarkHeldByRule)))
                due.push_back(i);
        }
        size_t next = 0;
        // Each pass jumps to the next second of interest, the earlier of the next due start and
        // the playing plan's end. Rows come in queue order, so due starts never decrease. Every
        // pass either consumes due rows or ends the playing plan, so the loop always finishes.
        while (next < due.size() || m_playing >= 0) {
            const int dueAt = next < due.size() ? m_rows[due[next]]->plannedStart : INT_MAX;
            const int s = std::min(dueAt, m_playing >= 0 ? m_playEnd : INT_MAX);
            // The scheduler's tick comes first in a second; it starts an idle player at once.
            bool queued = false;
            // All rows due in second s are queued before any of them starts, so the first one
            // plays and the rest wait behind it.
            for (; next < due.size() && m_rows[due[next]]->plannedStart == s; ++next)
                queued |= enqueue(due[next]);
            if (queued)
                startHeads(s);
            // Then the count-down ends the playing plan, and the playing tick starts the next.
            if (m_playing >= 0 && m_playEnd == s) {
                leaveQueue(m_playing);
                m_playing = -1;
            }
            startHeads(s);
        }
    }

private:
    bool enqueue(int index) {
        PreviewRow& row = *m_rows[index];
        // QMultiHash keeps equal keys together, so this scan stops at the first entry with another
        // hash.
        for (auto it = m_inQueue.constFind(row.queueKeyHash);
             it != m_inQueue.cend() && it.key() == row.queueKeyHash; ++it) {
            const Plan& queued = m_rows[it.value()]->plan;
            if (queued.name == row.plan.name && queued.kind == row.plan.kind) {
                row.marks |= kMarkDuplicate;
                return false;
            }
        }
        // The row index is stored with the hash so that leaveQueue removes exactly this entry,
        // even when several rows share a hash.
        m_inQueue.insert(row.queueKeyHash, index);
        // It waits behind the plan playing now, or else behind the first of those queued in the
        // same second.
        const int behind = m_playing >= 0      ? m_playing
                           : m_waiting.empty() ? -1
                                               : m_waiting.front().index;
        m_waiting.push_back({index, behind});
        return true;
    }

    void startHeads(int s) {
        // Rows that are missed or cannot be opened leave the queue without playing, and the loop
        // starts the next waiting row in the same second.
        while (m_playing < 0 && !m_waiting.empty()) {
            const auto [index, behind] = m_waiting.front();
            m_waiting.pop_front();
            PreviewRow& row = *m_rows[index];
            row.predictedStart = s;
            // Example: B is planned for 110 and starts at 131, so it gets a delay of 21 seconds
            // and a note naming the plan it waited behind.
            if (s > row.plannedStart) {
                row.marks |= kMarkDelayed;
                row.delaySeconds = s - row.plannedStart;
                if (behind >= 0)
                    row.setNote(&PreviewNotes::delayedBehind, m_rows[behind]->plan.name);
            }
            // A start at or after the end time counts as missed; a row without an end time
            // (negative) is never missed.
            if (row.plannedEnd >= 0 && s >= row.plannedEnd) {
                // Its end has passed: the player logs it missed without starting it, and the
                // next one starts in the same second.
                row.marks |= kMarkMissed;
                row.predictedStart = -1;
                row.predictedEnd = s;
                leaveQueue(index);
                continue;
            }
            const qint64 length = lengthOf(row);
            // Negative lengths are kMusicFileMissing or any other failure; either one ends the
            // plan in the second it was tried.
            if (length < 0) { // cannot be opened: the plan ends at once, the next one starts
                row.predictedEnd = s;
                leaveQueue(index);
                continue;
            }
            row.predictedEnd = endSecond(s, row.plannedEnd, length);
            m_playing = index;
            // m_playEnd is always after s (see endSecond), so the run loop cannot stall on this
            // plan.
            m_playEnd = row.predictedEnd;
        }
    }

    // Only the (hash, index) pair is removed, so another queued row with the same hash stays in
    // the queue.
    void leaveQueue(int index) { m_inQueue.remove(m_rows[index]->queueKeyHash, index); }

    qint64 lengthOf(PreviewRow& row) {
        // Results are kept per music path for this walk only. With no length function set, every
        // file counts as missing.
        auto it = m_lengths.find(row.plan.music);
        if (it == m_lengths.end()) {
            QString error;
            const qint64 length = m_length ? m_length(row.plan.music, &error) : kMusicFileMissing;
            it = m_lengths.insert(row.plan.music, {length, error});
        }
        const auto& [length, error] = *it;
        if (length == kMusicFileMissing)
            row.marks |= kMarkNoFile;
        else if (length < 0)
            row.marks |= kMarkUnplayable;
        if (length < 0)
            row.setNote(&PreviewNotes::musicError, error);
        return length;
    }

    struct Waiting {
        int index;
        int behind; // the plan it waits behind; -1 when none
    };

    const std::vector<PreviewRow*>& m_rows;
    const MusicLengthFn& m_length;
    std::deque<Waiting> m_waiting;
    // The rows waiting or playing, by the hash of their kind and name.
    QMultiHash<size_t, int> m_inQueue;
    // Each file is asked for once per walk.
    QHash<QString, std::pair<qint64, QString>> m_lengths;
    int m_playing = -1;
    int m_playEnd = 0;
};

// The order in which ListDayPlans and FindNeverPlaying go through the lists.
constexpr PlanKind kPassOrder[] = {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month};

} // namespace

const PreviewNotes& PreviewRow::notes() const {
    static const PreviewNotes none;
    // A row without notes shares one static empty set, so readers never need a null check.
    return m_notes ? *m_notes : none;
}

void PreviewRow::setNote(QString PreviewNotes::*note, const QString& text) {
    // Copy on write: rows copied from this one keep the old notes. When every note ends up empty,
    // the pointer is dropped to keep unmarked rows small.
    if (notes().*note == text)
        return;
    auto changed = std::make_shared<PreviewNotes>(notes());
    (*changed).*note = text;
    const PreviewNotes& n = *changed;
    const bool empty = n.holidayName.isEmpty() && n.ruleName.isEmpty() &&
                       n.delayedBehind.isEmpty() && n.musicError.isEmpty();
    m_notes = empty ? nullptr : std::move(changed);
}

int PassedBefore(const QDate& date, const QDateTime& now) {
    // Example: a day before today gives INT_MAX, so every one-time plan on it has passed. For
    // today the result can be negative early in the day, and then no start is before it.
    if (!now.isValid() || date > now.date())
        return -1;
    if (date < now.date())
        return INT_MAX;
    return now.time().msecsSinceStartOfDay() / 1000 - Scheduler::kMaxCatchUpSeconds;
}

std::vector<PreviewRow> ListRowsOn(PlanKind kind, const PlanTable& list, const DayKind& day,
                                   int passedBefore) {
    std::vector<PreviewRow> rows;
    rows.reserve(static_cast<size_t>(list.RowCount()));
    for (int r = 0; r < list.RowCount(); ++r) {
        const Plan& plan = list.At(r);
        const Status status = plan.status;
        const bool enabled = status == Status::Enabled;
        // Recurring plans count only when enabled; one-time plans may also be listed by their run
        // outcome or their waiting status.
        if (!enabled && kind != PlanKind::Once)
            continue;
        // A one-time plan that has run (or is queued) has its outcome as its status.
        const bool ran = kind == PlanKind::Once && !enabled &&
                         (status == Status::Done || status == Status::UserStopped ||
                          status == Status::Failed || status == Status::Missed);
        const bool queued = kind == PlanKind::Once && status == Status::Waiting;
        if (!enabled && !ran && !queued)
            continue;
        const int begin = SecondOfDay(plan.begin);
        if (begin < 0)
            continue; // never matches the clock
        // Queued today, it is waiting or playing; queued on an earlier day, it is gone.
        const bool passed =
            kind == PlanKind::Once && (queued ? passedBefore == INT_MAX : begin < passedBefore);
        if (ran && !passed)
            continue;
        // Judged as enabled: a one-time plan that ran or waits is listed by its date alone.
        Plan asEnabled = plan;
        asEnabled.status = Status::Enabled;
        const PlanOnDay onDay = EvaluatePlan(asEnabled, day);
        if (onDay == PlanOnDay::NotThisDay)
            continue;
        PreviewRow& row = rows.emplace_back();
        if (passed)
            row.marks |= kMarkPassed;
        row.plannedStart = begin;
        // Can be -1 when the plan has no valid end time; the walk then ends the plan by its length
        // alone.
        row.plannedEnd = SecondOfDay(plan.end);
        row.plan = plan;
        row.queueKeyHash = queueKeyHash(row.plan);
        switch (onDay) {
        case PlanOnDay::OutsideLimit:
            row.marks |= kMarkOutsideLimit;
            break;
        case PlanOnDay::Holiday:
            row.marks |= kMarkHoliday;
            row.setNote(&PreviewNotes::holidayName, day.holiday->name);
            break;
        case PlanOnDay::HeldByRule:
            row.marks |= kMarkHeldByRule;
            row.setNote(&PreviewNotes::ruleName, (day.special ? day.special : day.makeUp)->name);
            break;
        default:
            break;
        }
    }
    return rows;
}

std::vector<PreviewRow*> QueueOrder(std::vector<PreviewRow>* const (&byKind)[4]) {
    // Sorting the tuples orders rows by start second, then list index, then row index, which gives
    // the scheduler's queue order.
    std::vector<std::pair<int, std::pair<int, int>>> order; // (start, (kind, row))
    // The returned pointers point into the four vectors, so those vectors must not grow or shrink
    // while the pointers are used.
    order.reserve(byKind[0]->size() + byKind[1]->size() + byKind[2]->size() + byKind[3]->size());
    for (int k = 0; k < 4; ++k) {
        for (size_t i = 0; i < byKind[k]->size(); ++i)
            order.push_back({(*byKind[k])[i].plannedStart, {k, static_cast<int>(i)}});
    }
    std::sort(order.begin(), order.end());
    std::vector<PreviewRow*> rows;
    rows.reserve(order.size());
    for (const auto& [start, at] : order)
        rows.push_back(&(*byKind[at.first])[static_cast<size_t>(at.second)]);
    return rows;
}

void PredictQueue(const std::vector<PreviewRow*>& rows, const MusicLengthFn& length) {
    QueueWalk(rows, length).run();
}

DayPreview ListDayPlans(const PlanLists& lists, const QDate& date, const QDateTime& now) {
    const int passedBefore = PassedBefore(date, now);
    DayPreview day;
    day.date = date;
    day.kind = DayKindOn(lists, date);
    day.holiday = day.kind.holiday.has_value();
    if (day.holiday)
        day.holidayName = day.kind.holiday->name;
    std::vector<PreviewRow> byKind[4];
    for (PlanKind kind : kPassOrder)
        byKind[static_cast<int>(kind)] =
            ListRowsOn(kind, lists.ForKind(kind), day.kind, passedBefore);
    // Each vector sits at static_cast<int>(kind), so QueueOrder's list index follows the PlanKind
    // values.
    std::vector<PreviewRow>* const lists4[4] = {&byKind[0], &byKind[1], &byKind[2], &byKind[3]};
    const std::vector<PreviewRow*> order = QueueOrder(lists4);
    day.rows.reserve(static_cast<qsizetype>(order.size()));
    for (PreviewRow* row : order)
        day.rows.push_back(std::move(*row));
    return day;
}

void PredictDay(DayPreview* day, const MusicLengthFn& length) {
    std::vector<PreviewRow*> order;
    // Pointers into day->rows; the list must not change size until PredictQueue returns.
    order.reserve(static_cast<size_t>(day->rows.size()));
    for (PreviewRow& row : day->rows)
        order.push_back(&row);
    PredictQueue(order, length);
}

DayPreview PreviewDay(const PlanLists& lists, const QDate& date, const MusicLengthFn& length,
                      const QDateTime& now) {
    DayPreview day = ListDayPlans(lists, date, now);
    PredictDay(&day, length);
    return day;
}

// Only enabled plans are checked. Each plan gets at most one reason, except a weekly plan with an
// invalid month day, which cannot occur.
QList<NeverPlays> FindNeverPlaying(const PlanLists& lists, const QDateTime& now) {
    const QDate today = now.date();
    const int nowSecond = now.time().msecsSinceStartOfDay() / 1000;
    QList<NeverPlays> found;
    for (PlanKind kind : kPassOrder) {
        const PlanTable& list = lists.ForKind(kind);
        for (int r = 0; r < list.RowCount(); ++r) {
            const Plan& plan = list.At(r);
            if (plan.status != Status::Enabled)
                continue;
            auto add = [&](const QString& reason) { found.push_back({plan, reason}); };
            const int begin = SecondOfDay(plan.begin);
            if (begin < 0) {
                add(QStringLiteral("开始时间无效"));
                continue;
            }
            if (kind == PlanKind::Once) {
                const QDate& date = plan.playDate;
                if (!date.isValid())
                    add(QStringLiteral("播放日期无效"));
                else if (date < today ||
                         (date == today && begin < nowSecond - Scheduler::kMaxCatchUpSeconds))
                    add(QStringLiteral("播放时间已过，仍为“%1”").arg(StatusText(Status::Enabled)));
                continue;
            }
            const bool limited = !plan.unlimited;
            const QDate& limitBegin = plan.limitBegin;
            const QDate& limitEnd = plan.limitEnd;
            if (limited && (!limitBegin.isValid() || !limitEnd.isValid())) {
                add(QStringLiteral("限制日期无效"));
                continue;
            }
            if (limited && limitEnd < today) {
                add(QStringLiteral("限制日期已过"));
                continue;
            }
            if (kind == PlanKind::Week) {
                if (plan.weekdays == 0)
                    add(QStringLiteral("没有选择星期"));
            } else if (kind == PlanKind::Month) {
                const int dayNumber = plan.monthDay;
                if (dayNumber < 1 || dayNumber > 31) {
                    add(QStringLiteral("每月日期无效"));
                    continue;
                }
                // Without limit dates every day number from 1 to 31 occurs in some month.
                if (!limited)
                    continue; // every day number comes in some month
                // Twelve months in a row hold every day number; a shorter range may not.
                bool has = false;
                // The walk starts on the first of limitBegin's month, so a range that begins
                // mid-month needs a thirteenth month to cover twelve whole ones. Example: day 31
                // with limits from Feb 1 to Mar 15: Feb 31 is invalid and Mar 31 lies after the
                // end, so the plan is reported.
                QDate month(limitBegin.year(), limitBegin.month(), 1);
                for (int i = 0; i < 13 && !has && month <= limitEnd;
                     ++i, month = month.addMonths(1)) {
                    const QDate d(month.year(), month.month(), dayNumber);
                    has = d.isValid() && limitBegin <= d && d <= limitEnd;
                }
                if (!has)
                    add(QStringLiteral("限制日期内没有每月 %1 号").arg(dayNumber));
            }
        }
    }
    return found;
}

QString SecondText(int secondOfDay) {
    // Every negative value prints dashes. Example: 3725 gives 01:02:05.
    if (secondOfDay < 0)
        return QStringLiteral("--:--:--");
    return QString::asprintf("%02d:%02d:%02d", secondOfDay / 3600, secondOfDay / 60 % 60,
                             secondOfDay % 60);
}

QString DelayText(int seconds) {
    // Examples: 45 gives the seconds form, 300 gives 5 minutes, and 90 gives 1 minute 30 seconds.
    if (seconds < 60)
        return QStringLiteral("%1秒").arg(seconds);
    if (seconds % 60 == 0)
        return QStringLiteral("%1分钟").arg(seconds / 60);
    return QStringLiteral("%1分%2秒").arg(seconds / 60).arg(seconds % 60);
}

QString MarkWords(const PreviewRow& row) {
    // Words appear in a fixed order, with the passed status first, whatever order the marks were
    // set in.
    QStringList words;
    if (row.marks & kMarkPassed)
        words << QStringLiteral("已过 · ") + StatusText(row.plan.status);
    if (row.marks & kMarkHoliday)
        words << QStringLiteral("节假日停播(%1)").arg(row.notes().holidayName);
    if (row.marks & kMarkHeldByRule)
        words << QStringLiteral("规则停播(%1)").arg(row.notes().ruleName);
    if (row.marks & kMarkOutsideLimit)
        words << QStringLiteral("不在限制日期内");
    if (row.marks & kMarkDuplicate)
        words << QStringLiteral("同名计划在队列中,不加入");
    if (row.marks & kMarkDelayed) {
        QString word = QStringLiteral("推迟") + DelayText(row.delaySeconds);
        if (!row.notes().delayedBehind.isEmpty())
            word += QStringLiteral("(等待%1)").arg(row.notes().delayedBehind);
        words << word;
    }
    if (row.marks & kMarkMissed)
        words << QStringLiteral("将错过");
    if (row.marks & kMarkNoFile)
        words << QStringLiteral("文件缺失");
    if (row.marks & kMarkUnplayable)
        words << QStringLiteral("无法播放");
    return words.join(QStringLiteral("，"));
}
