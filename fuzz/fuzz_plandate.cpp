// Play dates and their decoding: the stored texts of weekdays and month days read back as
// written, and the scheduler's matching of plans read from built and from arbitrary play dates,
// start times and limit dates, against the rules the stored texts have always had.
//
// Input: byte 0 chooses weekdays, byte 1 a month day; the rest is UTF-8 text split at line
// feeds into: play date, start time, (two fields no longer used), limit begin, limit end.

#include "FuzzCheck.h"
#include "TestReporter.h"

#include "core/Clock.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/Scheduler.h"
#include "core/storage/Database.h"

#include <QDateTime>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

namespace {

class FixedClock : public Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2024, 5, 1), QTime(8, 0)); }
};

// The week of Monday 2024-05-06 and the month of May 2024.
const QDate kMonday(2024, 5, 6);

// The characters after the first start marker up to the first end marker after it; empty when
// a marker is missing (how a monthly play date has always been read).
QString textBetween(const QString& text, const QString& start, const QString& end) {
    const qsizetype at = text.indexOf(start);
    if (at < 0)
        return {};
    const qsizetype from = at + start.size();
    const qsizetype stop = text.indexOf(end, from);
    return stop < 0 ? QString() : text.mid(from, stop - from);
}

// The rows the scheduler queues from one plan read from its stored texts, one pass per day
// over the whole day.
QList<QDate> queuedDays(PlanKind kind, const QStringList& stored, const QList<QDate>& days) {
    // The data folder's, as a program's; these plan kinds queue without a statement.
    static const std::unique_ptr<Database> database = Database::ForDataFolder();
    PlanLists lists(*database);
    FixedClock clock;
    StderrPrompter prompter;
    TestReporter messages(clock, prompter);
    Scheduler scheduler(lists, clock, messages.reporter);
    Plan plan;
    FUZZ_CHECK(PlanFromFields(stored, &plan));
    FUZZ_CHECK(plan.kind == kind);
    lists.ForKind(kind).Append(plan);
    QList<QDate> queued;
    for (const QDate& day : days) {
        const Scheduler::DueSpan span{day, 0, 86399};
        const bool added = kind == PlanKind::Week ? scheduler.CheckWeekPlans(span)
                                                  : scheduler.CheckMonthPlans(span);
        FUZZ_CHECK(added == (lists.playing.RowCount() == 1));
        if (added)
            queued << day;
        lists.playing.Clear();
    }
    return queued;
}

QStringList plan(PlanKind kind, const QString& playDate, const QString& begin,
                 const QString& limitBegin = UnlimitedText(),
                 const QString& limitEnd = UnlimitedText()) {
    return {QStringLiteral("1"),
            KindText(kind),
            StatusText(Status::Enabled),
            QStringLiteral("p"),
            playDate,
            begin,
            QStringLiteral("23:59:59"),
            QStringLiteral("/m/a.mp3"),
            limitBegin,
            limitEnd};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int weekBits = data[0];
    const int monthDay = 1 + data[1] % 31;
    const QStringList fields =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2))
            .split(QLatin1Char('\n'));
    const auto field = [&](int i) { return fields.value(i); };
    const QString playDate = field(0);
    const QString begin = field(1);

    // A start time is either a valid "HH:mm:ss" text, which it reads back as, or no time.
    const int second = SecondOfDay(TimeFromText(begin));
    FUZZ_CHECK(second >= -1 && second < 86400);
    if (second >= 0)
        FUZZ_CHECK(TimeText(TimeFromText(begin)) == begin);

    QList<QDate> week;
    for (int i = 0; i < 7; ++i)
        week << kMonday.addDays(i);
    QList<QDate> may;
    for (int d = 1; d <= 31; ++d)
        may << QDate(2024, 5, d);

    // Built play dates round-trip: the chosen weekdays and the chosen month day, nothing else.
    std::array<bool, 7> days{};
    QList<QDate> chosen;
    for (int i = 0; i < 7; ++i) {
        days[i] = (weekBits >> i) & 1;
        if (days[i])
            chosen << week.at(i);
    }
    const WeekdaySet set = WeekdaysOf(days);
    const QString built = WeekdaysText(set);
    FUZZ_CHECK(built.isEmpty() == chosen.isEmpty());
    FUZZ_CHECK(WeekdaysFromText(built) == set);
    FUZZ_CHECK(queuedDays(PlanKind::Week, plan(PlanKind::Week, built, QStringLiteral("08:00:00")),
                          week) == chosen);
    const QString monthDate = MonthDayText(monthDay);
    FUZZ_CHECK(MonthDayFromText(monthDate) == monthDay);
    FUZZ_CHECK(queuedDays(PlanKind::Month,
                          plan(PlanKind::Month, monthDate, QStringLiteral("08:00:00")),
                          may) == QList<QDate>{QDate(2024, 5, monthDay)});

    // Arbitrary play dates and start times: a weekly plan is queued exactly on the days whose
    // weekday character it holds, a monthly one on the day it names, and only with a start time.
    QList<QDate> expectWeek, expectMonth;
    if (second >= 0) {
        for (const QDate& d : week)
            if (playDate.contains(WeekdayChar(d.dayOfWeek())))
                expectWeek << d;
        const QString monthText =
            textBetween(playDate, QStringLiteral("每月"), QStringLiteral("号")).trimmed();
        for (const QDate& d : may)
            if (monthText == QString::number(d.day()))
                expectMonth << d;
    }
    FUZZ_CHECK(queuedDays(PlanKind::Week, plan(PlanKind::Week, playDate, begin), week) ==
               expectWeek);
    FUZZ_CHECK(queuedDays(PlanKind::Month, plan(PlanKind::Month, playDate, begin), may) ==
               expectMonth);

    // Arbitrary limit dates: never a crash, and a limit that is not two valid dates queues
    // nothing (unless the begin reads "无限制").
    const QString limitBegin = field(4), limitEnd = field(5);
    const QList<QDate> limited = queuedDays(
        PlanKind::Week,
        plan(PlanKind::Week, built, QStringLiteral("08:00:00"), limitBegin, limitEnd), week);
    const QDate lb = QDate::fromString(limitBegin, QStringLiteral("yyyy-MM-dd"));
    const QDate le = QDate::fromString(limitEnd, QStringLiteral("yyyy-MM-dd"));
    if (limitBegin != UnlimitedText() && (!lb.isValid() || !le.isValid()))
        FUZZ_CHECK(limited.isEmpty());
    for (const QDate& d : limited)
        FUZZ_CHECK(chosen.contains(d));
    return 0;
}
