#pragma once

#include "core/model/PlanValues.h"
#include "core/schedule/DayRules.h"
#include "core/schedule/PlanMatch.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

struct PlanLists;
class PlanTable;

// The true length of a music file in milliseconds, or -1 with a reason when it cannot be
// played. The program passes the MP3 length reader; tests pass a table.
using MusicLengthFn = std::function<qint64(const QString& path, QString* error)>;
// What a length function returns for a file that does not exist (any other failure: -1).
inline constexpr qint64 kMusicFileMissing = -2;

// Remembers lengths by path, file size and modification time, so that a file is read once
// until it changes. A path that does not exist is never read.
class MusicLengthCache {
public:
    explicit MusicLengthCache(MusicLengthFn read) : m_read(std::move(read)) {}
    qint64 operator()(const QString& path, QString* error);

private:
    struct Entry {
        qint64 size = -1;
        QDateTime modified;
        qint64 length = -1;
        QString error;
    };
    MusicLengthFn m_read;
    QHash<QString, Entry> m_entries;
};

// What stands in the way of one plan on the day, as flags of PreviewRow::marks.
enum PreviewMark {
    kMarkHoliday = 1 << 0,      // a holiday period holds this recurring plan back
    kMarkOutsideLimit = 1 << 1, // the day lies outside the plan's limit dates
    kMarkDelayed = 1 << 2,      // starts later than planned, behind another plan
    kMarkMissed = 1 << 3,       // its end time passes before it can start
    kMarkNoFile = 1 << 4,       // the music file does not exist
    kMarkUnplayable = 1 << 5,   // the music file exists but cannot be played
    kMarkDuplicate = 1 << 6,    // a plan of the same kind and name is queued: not added
    kMarkPassed = 1 << 7,       // a one-time plan whose second has passed: it will not play
    kMarkHeldByRule = 1 << 8,   // a day rule holds this regular plan back
};

// The names a row's marks refer to. Kept apart from the row: most rows have none, and a day
// of many plans keeps a row for each.
struct PreviewNotes {
    QString holidayName;   // kMarkHoliday
    QString ruleName;      // kMarkHeldByRule
    QString delayedBehind; // kMarkDelayed: the name of the plan it waits behind
    QString musicError;    // kMarkNoFile, kMarkUnplayable
};

// One plan of the day, planned and predicted. Seconds are seconds of the day.
struct PreviewRow {
    Plan plan;
    int plannedStart = 0;
    int plannedEnd = 0;
    // When the plan is started (or tried, for music that cannot play) and ends; -1 when it is
    // never started (held back, outside its limits, not added to the queue).
    int predictedStart = -1;
    int predictedEnd = -1;
    int marks = 0;
    int delaySeconds = 0;    // kMarkDelayed
    size_t queueKeyHash = 0; // of kind and name, which tell plans apart in the queue

    bool plays() const { return predictedStart >= 0 && !(marks & (kMarkNoFile | kMarkUnplayable)); }
    bool sounds() const { return plays() && !(marks & kMarkMissed); }

    const PreviewNotes& notes() const;
    // Sets one note of this row; rows copied from it keep theirs.
    void setNote(QString PreviewNotes::*note, const QString& text);

private:
    std::shared_ptr<const PreviewNotes> m_notes; // none while every note is empty
};

struct DayPreview {
    QDate date;
    DayKind kind;        // the holiday and rules of the date
    QString holidayName; // the enabled holiday period the day lies in; empty when none
    bool holiday = false;
    QList<PreviewRow> rows; // in time order: planned start, then queue order
};

// Every plan that will play on the day, and every plan that a holiday or its limit dates hold
// back, with its predicted start and end.
//
// The rules are the scheduler's and the player's: the enabled plans whose play-date rule
// matches, one-time plans first, then daily, weekly and monthly, each list in row order; a
// plan is not queued while a row of the same kind and name is in the queue; the queue plays
// one plan at a time; a plan ends when its music has run out (about a second after its length
// in whole seconds) or at the first second at or after its end time, whichever comes first;
// music that cannot be opened ends at once. The day starts with an empty queue.
//
// With `now` given, a one-time plan whose second lies before it (beyond the scheduler's
// catch-up) is shown as passed with its stored status, and not walked: still "已启用" it was
// never queued, and one that has run ("成功完成", ...) will not run again. A one-time plan
// "等待播放" is in the queue: it is walked like an enabled one.
DayPreview PreviewDay(const PlanLists& lists, const QDate& date, const MusicLengthFn& length,
                      const QDateTime& now = {});
// PreviewDay in two steps, for callers that read the lists on one thread and the music files
// on another: the day's rows in queue order with nothing predicted, then the prediction.
DayPreview ListDayPlans(const PlanLists& lists, const QDate& date, const QDateTime& now = {});
void PredictDay(DayPreview* day, const MusicLengthFn& length);

// The steps of PreviewDay, for callers that keep the rows of each list between changes.
// The enabled plans of one list that ring on the day, or would but for its holiday, its rule or
// their limit dates (and are marked so), in row order; nothing predicted yet. One-time
// plans starting before `passedBefore` (a second of the day, see PassedBefore) are marked
// passed, and then those that have run are listed too.
std::vector<PreviewRow> ListRowsOn(PlanKind kind, const PlanTable& list, const DayKind& day,
                                   int passedBefore = -1);
// The second of `date` before which a one-time plan's start has passed at `now`: none (-1) for
// a later day or an invalid `now`, all of a day before today, and today up to the scheduler's
// catch-up before `now`.
int PassedBefore(const QDate& date, const QDateTime& now);
// The rows of the four lists (in pass order: one-time, daily, weekly, monthly) in the order
// the scheduler queues them: by start second, then pass order, then row order.
std::vector<PreviewRow*> QueueOrder(std::vector<PreviewRow>* const (&byKind)[4]);
// Predicts the start and end of every row that is not held back, and marks it; rows in queue
// order. What an earlier walk found is cleared first.
void PredictQueue(const std::vector<PreviewRow*>& rows, const MusicLengthFn& length);

// An enabled plan that can never play, and why.
struct NeverPlays {
    Plan plan;
    QString reason;
};

// Over all plans at once, as of `now`: limit dates that have passed, a monthly day that no
// month inside the limit dates has, a one-time plan still "已启用" whose second has passed, a
// weekly plan with no weekday, a start time that is not a time.
QList<NeverPlays> FindNeverPlaying(const PlanLists& lists, const QDateTime& now);

// "HH:mm:ss" of a second of the day; "--:--:--" for -1.
QString SecondText(int secondOfDay);
// The marks as short words, joined by "，": "节假日停播(国庆)", "推迟5分钟(晨读)", ...
QString MarkWords(const PreviewRow& row);
// "5分钟", "45秒", "1分30秒".
QString DelayText(int seconds);
