// A year of scheduler ticks on a fake clock, in four time zones, against an oracle that knows
// only the plans' rules and the C library's local time.
//
// 500 plans of the four kinds (limit dates, statuses, several plans per start second, most in
// the regular schedule, some in "考试" or "半天") are scheduled over the 366 days of 2024, with
// a school calendar of the shape a published arrangement has (holiday blocks, make-up working
// weekends run as a given weekday, an exam week and a half day with their own schedules, a
// rule inside a holiday, a disabled rule) and a handful of random holiday periods on top. Ticks
// come every 333 ms, some of them up to 1.5 s late. To stay fast, only windows of seconds around
// each start second of each day are ticked (continuously inside a window), and the days on which
// the zone's offset changes are ticked whole. The queue is drained after every tick; every queued
// plan must be the one the oracle says is due, queued by the first tick that reaches its second:
// none missed, none twice. A start second that a daylight-saving change skips is due at the
// first second after the change; one that a repeated hour shows twice is due once, at its
// first showing.
//
// The seed is printed; TPM_SIM_SEED=<number> repeats a run.

#include "FakeClock.h"
#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "TimeZone.h"
#include "core/schedule/Scheduler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <array>
#include <ctime>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr qint64 kJulianDayOfEpoch = 2440588; // 1970-01-01
const QDate kFirstDay(2024, 1, 1);
constexpr int kDays = 366;

enum Kind { Once, Daily, Weekly, Monthly };

// What a plan is, as the oracle sees it; the list rows are built from this.
struct PlanSpec {
    Kind kind = Daily;
    qint64 id = 0;
    QString name;
    Status status = Status::Enabled;
    int begin = 0; // second of the day
    QDate playDate;
    std::array<bool, 7> weekdays{}; // Monday .. Sunday
    int monthDay = 0;
    QDate limitBegin, limitEnd; // both invalid: no limit
    QString schedule;           // recurring plans: empty for the regular one
};

struct HolidaySpec {
    bool enabled = true;
    QDate begin, end;
};

// A make-up working day (weekday: the day it runs as) or a special schedule.
struct RuleSpec {
    bool enabled = true;
    QDate begin, end;
    int weekday = 0; // 1..7: a make-up day
    QString schedule;
};

// The fixture calendar of 2024.
const QList<HolidaySpec> kHolidays = {
    {true, QDate(2024, 1, 1), QDate(2024, 1, 1)},   {true, QDate(2024, 2, 10), QDate(2024, 2, 17)},
    {true, QDate(2024, 4, 4), QDate(2024, 4, 6)},   {true, QDate(2024, 5, 1), QDate(2024, 5, 5)},
    {true, QDate(2024, 6, 10), QDate(2024, 6, 10)}, {true, QDate(2024, 9, 15), QDate(2024, 9, 17)},
    {true, QDate(2024, 10, 1), QDate(2024, 10, 5)}};
const QList<RuleSpec> kRules = {
    {true, QDate(2024, 2, 4), QDate(2024, 2, 4), 5, {}},
    {true, QDate(2024, 2, 18), QDate(2024, 2, 18), 1, {}},
    {true,
     QDate(2024, 4, 7),
     QDate(2024, 4, 7),
     5,
     {}}, // a Sunday on which Sydney's offset changes
    {true, QDate(2024, 4, 28), QDate(2024, 4, 28), 4, {}},
    {true, QDate(2024, 5, 11), QDate(2024, 5, 11), 5, {}},
    {true, QDate(2024, 9, 14), QDate(2024, 9, 14), 1, {}},
    {true, QDate(2024, 9, 29), QDate(2024, 9, 29), 4, {}},
    {true, QDate(2024, 10, 12), QDate(2024, 10, 12), 1, {}},
    {false, QDate(2024, 11, 9), QDate(2024, 11, 9), 1, {}},
    {true, QDate(2024, 6, 17), QDate(2024, 6, 21), 0, QStringLiteral("考试")},
    {true, QDate(2024, 5, 4), QDate(2024, 5, 4), 0, QStringLiteral("半天")}, // inside a holiday
    {true, QDate(2024, 12, 31), QDate(2024, 12, 31), 0, QStringLiteral("半天")},
    // A make-up Saturday of the exam week's schedule.
    {true, QDate(2024, 6, 22), QDate(2024, 6, 22), 5, {}},
    {true, QDate(2024, 6, 22), QDate(2024, 6, 22), 0, QStringLiteral("考试")}};

// ---- local time, from the C library only ----

qint64 utcMidnight(const QDate& day) {
    return (day.toJulianDay() - kJulianDayOfEpoch) * 86400;
}

struct tm localTm(qint64 epochSecond) {
    const time_t t = static_cast<time_t>(epochSecond);
    struct tm r {};
    localtime_r(&t, &r);
    return r;
}

// The local date and time of an instant as one ordered number: Julian day * 86400 + second.
qint64 localKey(qint64 epochSecond) {
    const struct tm r = localTm(epochSecond);
    return QDate(r.tm_year + 1900, r.tm_mon + 1, r.tm_mday).toJulianDay() * 86400 +
           r.tm_hour * 3600 + r.tm_min * 60 + r.tm_sec;
}

long utcOffset(qint64 epochSecond) {
    return localTm(epochSecond).tm_gmtoff;
}

// When each start second of a local day comes: the first instant whose local date and time
// is not earlier than it. On days near an offset change the instants are found by walking the
// seconds; elsewhere the day's one offset gives them.
class LocalCalendar {
public:
    explicit LocalCalendar(std::vector<int> startSeconds) : m_starts(std::move(startSeconds)) {
        m_starts.push_back(0); // midnight: the bounds of whole-day windows
        std::sort(m_starts.begin(), m_starts.end());
        m_starts.erase(std::unique(m_starts.begin(), m_starts.end()), m_starts.end());
    }

    qint64 firstReach(const QDate& day, int second) {
        if (steady(day))
            return utcMidnight(day) + second - utcOffset(utcMidnight(day));
        return table(day).first.value(second);
    }
    // The local day does not have 86400 seconds.
    bool offsetChanges(const QDate& day) {
        return firstReach(day.addDays(1), 0) - firstReach(day, 0) != 86400;
    }
    bool skipped(const QDate& day, int second) {
        return !steady(day) && table(day).skipped.contains(second);
    }
    bool repeated(const QDate& day, int second) {
        return !steady(day) && table(day).repeated.contains(second);
    }

private:
    // One offset from well before the local day to well after it.
    static bool steady(const QDate& day) {
        const qint64 base = utcMidnight(day);
        return utcOffset(base - 15 * 3600) == utcOffset(base + 39 * 3600);
    }

    struct DayTable {
        QHash<int, qint64> first;
        QSet<int> skipped, repeated;
    };

    const DayTable& table(const QDate& day) {
        auto it = m_tables.find(day.toJulianDay());
        if (it != m_tables.end())
            return it->second;
        DayTable& t = m_tables[day.toJulianDay()];
        const qint64 base = utcMidnight(day), dayKey = day.toJulianDay() * 86400;
        QHash<int, int> shown;
        size_t next = 0;
        for (qint64 e = base - 15 * 3600; e <= base + 39 * 3600; ++e) {
            const qint64 key = localKey(e);
            // Start seconds reached by this instant for the first time.
            while (next < m_starts.size() && dayKey + m_starts[next] <= key) {
                t.first.insert(m_starts[next], e);
                if (dayKey + m_starts[next] != key)
                    t.skipped.insert(m_starts[next]);
                ++next;
            }
            if (key >= dayKey && key < dayKey + 86400)
                ++shown[int(key - dayKey)];
        }
        for (int s : m_starts) {
            if (shown.value(s) > 1)
                t.repeated.insert(s);
        }
        return t;
    }

    std::vector<int> m_starts;
    std::map<qint64, DayTable> m_tables;
};

// ---- the oracle's rules ----

bool holidayOn(const QList<HolidaySpec>& holidays, const QDate& day) {
    for (const HolidaySpec& h : holidays) {
        if (h.enabled && h.begin <= day && day <= h.end)
            return true;
    }
    return false;
}

// What the day's rules make of it: the weekday weekly plans ring as, and the schedule that
// rings. The fixture has no two rules of one kind on a date.
struct DayOfRules {
    int weekday;
    QString schedule;
};

DayOfRules rulesOn(const QDate& day) {
    DayOfRules d{day.dayOfWeek(), {}};
    for (const RuleSpec& r : kRules) {
        if (!r.enabled || day < r.begin || r.end < day)
            continue;
        if (r.weekday > 0)
            d.weekday = r.weekday;
        else
            d.schedule = r.schedule;
    }
    return d;
}

bool dueOn(const PlanSpec& p, const QDate& day, bool holiday, const DayOfRules& rules) {
    if (p.status != Status::Enabled)
        return false;
    if (p.kind == Once)
        return p.playDate == day; // neither limits, holidays nor rules hold a one-time plan back
    if (holiday)
        return false;
    if (p.limitBegin.isValid() && (day < p.limitBegin || day > p.limitEnd))
        return false;
    if (p.schedule != rules.schedule)
        return false;
    switch (p.kind) {
    case Weekly:
        return p.weekdays[rules.weekday - 1];
    case Monthly:
        return day.day() == p.monthDay;
    default:
        return true;
    }
}

// ---- plan rows, written the way the editors store them ----

QString timeText(int second) {
    return QString::asprintf("%02d:%02d:%02d", second / 3600, second / 60 % 60, second % 60);
}

QString playDateText(const PlanSpec& p) {
    static const char16_t* const chars[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};
    switch (p.kind) {
    case Once:
        return p.playDate.toString(QStringLiteral("yyyy-MM-dd"));
    case Daily:
        return QStringLiteral("每天");
    case Weekly: {
        QStringList days;
        for (int d = 0; d < 7; ++d) {
            if (p.weekdays[d])
                days << QString::fromUtf16(chars[d]);
        }
        return QStringLiteral("周") + days.join(QStringLiteral("、"));
    }
    case Monthly:
        return QStringLiteral("每月 %1 号").arg(p.monthDay);
    }
    return {};
}

QString typeText(Kind kind) {
    static const char16_t* const types[] = {u"一次性定时播放", u"每天定时播放", u"每周定时播放",
                                            u"每月定时播放"};
    return QString::fromUtf16(types[kind]);
}

QString statusText(Status status) {
    switch (status) {
    case Status::Enabled:
        return QStringLiteral("已启用");
    case Status::Disabled:
        return QStringLiteral("已禁用");
    default:
        return QStringLiteral("成功完成");
    }
}

// The stored fields of the plan (ID, type, status, name, play date, times, music, limits).
QStringList rowOf(const PlanSpec& p) {
    const QString unlimited = QStringLiteral("无限制");
    const QString limitBegin =
        p.limitBegin.isValid() ? p.limitBegin.toString(QStringLiteral("yyyy-MM-dd")) : unlimited;
    const QString limitEnd =
        p.limitBegin.isValid() ? p.limitEnd.toString(QStringLiteral("yyyy-MM-dd")) : unlimited;
    return {QString::number(p.id),
            typeText(p.kind),
            statusText(p.status),
            p.name,
            playDateText(p),
            timeText(p.begin),
            timeText(qMin(p.begin + 60, 86399)),
            QStringLiteral("/music/") + p.name + QStringLiteral(".mp3"),
            limitBegin,
            limitEnd};
}

// The list as a load from the database fills it: each row read from its stored fields.
void fillList(PlanTable& list, const QList<QStringList>& rows, const QStringList& schedules) {
    std::vector<Plan> plans;
    for (int i = 0; i < rows.size(); ++i) {
        Plan plan;
        QVERIFY(PlanFromFields(rows[i], &plan));
        plan.schedule = ScheduleFromText(schedules[i]);
        plans.push_back(plan);
    }
    list.Assign(std::move(plans));
}

// ---- the plan set of one run ----

struct Workload {
    QList<PlanSpec> plans;
    QList<HolidaySpec> holidays;
    std::vector<int> startSeconds; // distinct, sorted
};

// Start seconds around the daylight-saving changes of the zones run here (01:00-03:00 local),
// the day's ends, and random seconds; several plans share each second.
Workload makeWorkload(std::mt19937_64& rng, const QList<QDate>& changeDays) {
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Workload w;
    QList<int> critical;
    for (const char* t : {"00:59:59", "01:00:00", "01:30:00", "01:59:59", "02:00:00", "02:00:01",
                          "02:30:00", "02:59:59", "03:00:00", "03:00:01"})
        critical << SecondOfDay(TimeFromText(QString::fromLatin1(t)));
    QList<int> pool = critical;
    pool << 0 << 1 << 12 * 3600 << 86398;
    while (pool.size() < 100)
        pool << pick(0, 86398);

    // Holidays: some enabled, some not, none on a day the offset changes.
    w.holidays = kHolidays;
    while (w.holidays.size() < kHolidays.size() + 8) {
        HolidaySpec h;
        h.begin = kFirstDay.addDays(pick(0, kDays - 1));
        h.end = h.begin.addDays(pick(0, 9));
        h.enabled = pick(0, 3) != 0;
        bool onChange = false;
        for (const QDate& d : changeDays)
            onChange |= h.begin <= d && d <= h.end;
        if (!onChange)
            w.holidays << h;
    }

    const int counts[] = {100, 130, 140, 130};
    int serial = 0;
    for (int kind = Once; kind <= Monthly; ++kind) {
        for (int i = 0; i < counts[kind]; ++i) {
            PlanSpec p;
            p.kind = Kind(kind);
            p.name = QStringLiteral("%1-%2").arg(kind).arg(i);
            p.id = 1000 + serial++;
            const int roll = pick(0, 99);
            p.status = roll < 85 ? Status::Enabled : roll < 95 ? Status::Disabled : Status::Done;
            // A third of the plans start in the hours of the daylight-saving changes.
            p.begin = pick(0, 2) == 0 ? critical[pick(0, int(critical.size()) - 1)]
                                      : pool[pick(0, int(pool.size()) - 1)];
            switch (p.kind) {
            case Once:
                if (i < changeDays.size() * 6) { // the change days, at the changing hours
                    p.playDate = changeDays[i / 6];
                    p.begin = critical[pick(1, 9)];
                    p.status = Status::Enabled;
                } else {
                    p.playDate = kFirstDay.addDays(pick(-2, kDays + 1)); // a few outside 2024
                }
                break;
            case Weekly:
                while (
                    std::none_of(p.weekdays.begin(), p.weekdays.end(), [](bool b) { return b; })) {
                    for (bool& b : p.weekdays)
                        b = pick(0, 2) == 0;
                }
                break;
            case Monthly:
                p.monthDay = pick(0, 3) == 0 ? pick(29, 31) : pick(1, 31);
                break;
            default:
                break;
            }
            if (p.kind != Once) {
                const int s = pick(0, 9);
                p.schedule = s < 7   ? QString()
                             : s < 9 ? QStringLiteral("考试")
                                     : QStringLiteral("半天");
            }
            if (p.kind != Once && pick(0, 9) < 4) {
                p.limitBegin = kFirstDay.addDays(pick(-30, kDays));
                p.limitEnd = p.limitBegin.addDays(pick(0, 3) == 0 ? 0 : pick(0, 120));
            }
            w.plans << p;
        }
    }
    for (const PlanSpec& p : w.plans)
        w.startSeconds.push_back(p.begin);
    std::sort(w.startSeconds.begin(), w.startSeconds.end());
    w.startSeconds.erase(std::unique(w.startSeconds.begin(), w.startSeconds.end()),
                         w.startSeconds.end());
    return w;
}

// A plan found in the queue after a tick: the tick before and the tick that queued it.
struct QueueEvent {
    int plan;
    qint64 previousMs, tickMs;
};

qint64 floorSecond(qint64 ms) {
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

} // namespace

class TestYearSimulation : public QObject {
    Q_OBJECT

private slots:
    void year_data() {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<int>("offsetChanges"); // days of 2024 whose offset changes
        QTest::newRow("UTC") << QByteArray("UTC") << 0;
        QTest::newRow("Europe/Berlin") << QByteArray("Europe/Berlin") << 2;
        QTest::newRow("America/New_York") << QByteArray("America/New_York") << 2;
        QTest::newRow("Australia/Sydney") << QByteArray("Australia/Sydney") << 2;
    }

    void year() {
        QFETCH(QByteArray, zone);
        QFETCH(int, offsetChanges);
        UseTimeZone(zone);
        // The scheduler reads local time through Qt; both must see the zone.
        for (qint64 e : {utcMidnight(QDate(2024, 1, 15)), utcMidnight(QDate(2024, 7, 15))})
            QCOMPARE(QDateTime::fromSecsSinceEpoch(e).offsetFromUtc(), int(utcOffset(e)));

        const quint64 seed = qEnvironmentVariableIsSet("TPM_SIM_SEED")
                                 ? qEnvironmentVariable("TPM_SIM_SEED").toULongLong()
                                 : QRandomGenerator::global()->generate64();
        qInfo("%s: seed %llu (TPM_SIM_SEED=%llu repeats this run)", zone.constData(),
              (unsigned long long)seed, (unsigned long long)seed);
        std::mt19937_64 rng(seed);
        QElapsedTimer elapsed;
        elapsed.start();

        // The days whose offset changes, found with a calendar that knows only midnight.
        QList<QDate> changeDays;
        {
            LocalCalendar midnights({});
            for (int d = 0; d < kDays; ++d) {
                if (midnights.offsetChanges(kFirstDay.addDays(d)))
                    changeDays << kFirstDay.addDays(d);
            }
        }
        QCOMPARE(changeDays.size(), offsetChanges);

        const Workload w = makeWorkload(rng, changeDays);
        QCOMPARE(w.plans.size(), 500);
        LocalCalendar calendar(w.startSeconds);

        // ---- the oracle: every day, every plan ----
        // Per plan: the instants (epoch seconds) at which it is due, ascending.
        QList<QList<qint64>> due(w.plans.size());
        qint64 planDays = 0, dueCount = 0, skippedDue = 0, repeatedDue = 0;
        // Due by a rule: a weekly plan on a make-up day run as its weekday, a plan of another
        // schedule; and a regular plan that the day alone would ring but its rule holds back.
        qint64 dueAsOtherWeekday = 0, dueInSchedule = 0, heldByRule = 0;
        for (int d = 0; d < kDays; ++d) {
            const QDate day = kFirstDay.addDays(d);
            const bool holiday = holidayOn(w.holidays, day);
            const DayOfRules rules = rulesOn(day), noRules{day.dayOfWeek(), {}};
            for (int i = 0; i < w.plans.size(); ++i) {
                ++planDays;
                const PlanSpec& p = w.plans[i];
                if (!dueOn(p, day, holiday, rules)) {
                    heldByRule += p.schedule.isEmpty() && dueOn(p, day, holiday, noRules);
                    continue;
                }
                dueAsOtherWeekday += p.kind == Weekly && rules.weekday != day.dayOfWeek() &&
                                     !p.weekdays[day.dayOfWeek() - 1];
                dueInSchedule += !p.schedule.isEmpty();
                due[i] << calendar.firstReach(day, p.begin);
                ++dueCount;
                skippedDue += calendar.skipped(day, p.begin);
                repeatedDue += calendar.repeated(day, p.begin);
            }
        }
        QVERIFY2(dueAsOtherWeekday > 0 && dueInSchedule > 0 && heldByRule > 0,
                 "the rules changed nothing: the run proves nothing of them");
        if (offsetChanges > 0) {
            QVERIFY2(skippedDue > 0, "no due plan in a skipped hour: the run proves nothing there");
            QVERIFY2(repeatedDue > 0, "no due plan in a repeated hour");
        }

        // ---- the lists: one-time plans in the database (their status is written there when
        // they come due), the others in memory only ----
        TempDataFolder data;
        QVERIFY(data.isValid());
        FakePrompter prompter;
        PlanLists lists{TestDb()};
        QHash<qint64, int> planOfId;
        QList<qint64> ids;
        QList<QStringList> rows[4];
        QStringList schedules[4];
        for (int i = 0; i < w.plans.size(); ++i) {
            PlanSpec p = w.plans[i];
            if (p.kind == Once) {
                const QStringList r = rowOf(p);
                StoredPlan stored{PlanKind::Once, r[3],     r[4], r[5], r[6],
                                  r[7],           p.status, r[8], r[9], {}};
                p.id = StorePlan(stored);
                QVERIFY(p.id > 0);
            }
            planOfId.insert(p.id, i);
            ids << p.id;
            rows[p.kind] << rowOf(p);
            schedules[p.kind] << p.schedule;
        }
        QVERIFY(GetPlanList(lists.once, PlanKind::Once));
        QCOMPARE(lists.once.RowCount(), int(rows[Once].size()));
        fillList(lists.day, rows[Daily], schedules[Daily]);
        fillList(lists.week, rows[Weekly], schedules[Weekly]);
        fillList(lists.month, rows[Monthly], schedules[Monthly]);
        std::vector<Holiday> holidays;
        for (int h = 0; h < w.holidays.size(); ++h) {
            const HolidaySpec& s = w.holidays[h];
            holidays.push_back({h + 1, s.enabled ? Status::Enabled : Status::Disabled,
                                QStringLiteral("假%1").arg(h), s.begin, s.end});
        }
        lists.holiday.Assign(std::move(holidays));
        std::vector<DayRule> rules;
        for (int r = 0; r < kRules.size(); ++r) {
            const RuleSpec& s = kRules[r];
            const bool makeUp = s.weekday > 0;
            rules.push_back({r + 1, s.enabled ? Status::Enabled : Status::Disabled,
                             QStringLiteral("规则%1").arg(r),
                             makeUp ? DayRuleKind::MakeUpWorkday : DayRuleKind::SpecialSchedule,
                             s.begin, s.end, makeUp ? s.weekday : 1, s.schedule});
        }
        lists.rules.Assign(std::move(rules));

        // ---- the windows of seconds to tick ----
        std::vector<std::pair<qint64, qint64>> windows; // epoch seconds, both included
        for (int d = 0; d < kDays; ++d) {
            const QDate day = kFirstDay.addDays(d);
            if (calendar.offsetChanges(day)) {
                windows.emplace_back(calendar.firstReach(day, 0) - 10,
                                     calendar.firstReach(day.addDays(1), 0) + 10);
                continue;
            }
            for (int s : w.startSeconds) {
                const qint64 e = calendar.firstReach(day, s);
                windows.emplace_back(e - 8, e + 3);
            }
        }
        std::sort(windows.begin(), windows.end());
        // The oracle knows 2024 only.
        const qint64 yearBegin = calendar.firstReach(kFirstDay, 0);
        const qint64 yearEnd = calendar.firstReach(kFirstDay.addDays(kDays), 0) - 1;
        std::vector<std::pair<qint64, qint64>> merged;
        for (auto win : windows) {
            win.first = qMax(win.first, yearBegin);
            win.second = qMin(win.second, yearEnd);
            if (!merged.empty() && win.first <= merged.back().second + 10)
                merged.back().second = qMax(merged.back().second, win.second);
            else
                merged.push_back(win);
        }

        // ---- the run ----
        FakeClock clock;
        Scheduler scheduler(lists, clock, prompter.reporter);
        std::uniform_int_distribution<int> late(1, 1500), chance(0, 99);
        QList<QueueEvent> events;
        qint64 ticks = 0, simulatedSeconds = 0, previousMs = 0;
        for (const auto& win : merged) {
            simulatedSeconds += win.second - win.first + 1;
            for (qint64 t = win.first * 1000 + late(rng) % 1000; t < (win.second + 1) * 1000;
                 t += 333 + (chance(rng) < 30 ? late(rng) : 0)) {
                clock.setMSecsSinceEpoch(t);
                scheduler.tmrCheckPlanTimer();
                ++ticks;
                QueueTable& queue = lists.playing;
                if (queue.RowCount() > 0) {
                    for (int r = 0; r < queue.RowCount(); ++r) {
                        const qint64 id = queue.At(r).plan.id;
                        QVERIFY2(planOfId.contains(id),
                                 qPrintable("unknown plan " + QString::number(id)));
                        events << QueueEvent{planOfId.value(id), previousMs, t};
                    }
                    queue.Clear();
                }
                previousMs = t;
            }
        }

        // ---- compare: each due instant queued once, by the first tick that reaches it ----
        QHash<qint64, int> queuedCount; // plan * 2^40 + instant -> events
        qint64 unexpected = 0, doubled = 0, missed = 0;
        QStringList faults;
        const auto describe = [&](int plan, qint64 second) {
            const PlanSpec& p = w.plans[plan];
            return QStringLiteral("%1 %2 %3 at %4")
                .arg(typeText(p.kind), p.name, timeText(p.begin),
                     QDateTime::fromSecsSinceEpoch(second).toString(Qt::ISODate));
        };
        for (const QueueEvent& e : events) {
            const qint64 from = floorSecond(e.previousMs), to = floorSecond(e.tickMs);
            const QList<qint64>& instants = due[e.plan];
            const auto it = std::upper_bound(instants.begin(), instants.end(), from);
            if (it == instants.end() || *it > to) {
                // Queued again on a local day it was queued already (a repeated hour), or
                // queued when it was not due at all.
                const bool again = it != instants.begin() &&
                                   localKey(*std::prev(it)) / 86400 == localKey(to) / 86400 &&
                                   queuedCount.contains((qint64(e.plan) << 40) + *std::prev(it));
                ++(again ? doubled : unexpected);
                faults << (again ? QStringLiteral("queued again: ")
                                 : QStringLiteral("queued, not due: ")) +
                              describe(e.plan, to);
                continue;
            }
            if (++queuedCount[(qint64(e.plan) << 40) + *it] > 1) {
                ++doubled;
                faults << QStringLiteral("queued twice: ") + describe(e.plan, *it);
            }
        }
        for (int i = 0; i < due.size(); ++i) {
            for (qint64 instant : due[i]) {
                if (!queuedCount.contains((qint64(i) << 40) + instant)) {
                    ++missed;
                    faults << QStringLiteral("missed: ") + describe(i, instant);
                }
            }
        }

        qInfo("%s: %d days simulated (%lld s ticked in %zu windows, %lld ticks), %d plans, "
              "%lld plan-days checked, %lld due (%lld in skipped hours, %lld in repeated hours, "
              "%lld as another weekday, %lld in a schedule; %lld held by a rule), "
              "%lld queue events; missed %lld, doubled %lld, queued when not due %lld; %lld ms",
              zone.constData(), kDays, simulatedSeconds, merged.size(), ticks, int(w.plans.size()),
              planDays, dueCount, skippedDue, repeatedDue, dueAsOtherWeekday, dueInSchedule,
              heldByRule, qint64(events.size()), missed, doubled, unexpected, elapsed.elapsed());
        if (!faults.isEmpty())
            qWarning("%s", qPrintable(faults.mid(0, 20).join(QLatin1Char('\n'))));
        QCOMPARE(missed, 0);
        QCOMPARE(doubled, 0);
        QCOMPARE(unexpected, 0);
        QCOMPARE(qint64(events.size()), dueCount);
        QVERIFY2(prompter.all().isEmpty(), qPrintable(prompter.all().join('\n')));
        // Every one-time plan that came due is stored as waiting.
        for (int i = 0; i < w.plans.size(); ++i) {
            if (w.plans[i].kind == Once && !due[i].isEmpty())
                QCOMPARE(StoredStatus(ids[i]), Status::Waiting);
        }
    }
};

QTEST_GUILESS_MAIN(TestYearSimulation)
#include "tst_YearSimulation.moc"
