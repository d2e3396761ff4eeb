// The scheduler when the clock is stepped (±1 s, ±59 s, ±2 h, ±1 day) or the event loop is
// held for a few seconds around a due second.
//
// Daily plans start in every second from 12 s before to 12 s after the due second T, and
// around the second the clock lands on. Ticks come every 333 ms from well before the step to
// 30 s after it; the queue is drained after every tick. Each row says which plans the first
// tick after the step queues and which start seconds the clock passed over without a plan being
// queued. Beyond that, every tick must queue exactly what this rule gives: a tick evaluates the
// seconds since the last evaluated one, at most 5 back from its own; a clock that went back
// evaluates only its current second; a plan is queued at most once per day.

#include "FakeClock.h"
#include "FakePrompter.h"
#include "TestDatabase.h"
#include "TimeZone.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/Scheduler.h"

#include <QTest>

#include <ctime>
#include <map>
#include <set>

namespace {

const QDateTime kDue(QDate(2024, 5, 15), QTime(8, 0, 0)); // T; no daylight-saving change near
constexpr qint64 kTickMs = 333;

QList<int> span(int from, int to) {
    QList<int> out;
    for (int s = from; s <= to; ++s)
        out << s;
    return out;
}

qint64 floorSecond(qint64 ms) {
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// Local Julian day and second of the day of an instant, from the C library.
std::pair<qint64, int> localDayAndSecond(qint64 epochSecond) {
    const time_t t = static_cast<time_t>(epochSecond);
    struct tm r {};
    localtime_r(&t, &r);
    return {QDate(r.tm_year + 1900, r.tm_mon + 1, r.tm_mday).toJulianDay(),
            r.tm_hour * 3600 + r.tm_min * 60 + r.tm_sec};
}

} // namespace

class TestClockSteps : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UseTimeZone("Europe/Berlin"); }

    void stepsAndHolds_data() {
        // atMs: the tick (ms after T) that comes late or after the step; 100 is the first tick
        // of T (T not evaluated yet), 1099 the first of T+1 (T evaluated).
        QTest::addColumn<int>("atMs");
        QTest::addColumn<qint64>("shiftMs");
        // Start seconds, relative to T, queued by that tick, and those the clock passed over
        // without their plan ever being queued.
        QTest::addColumn<QList<int>>("late");
        QTest::addColumn<QList<int>>("lost");
        const qint64 h = 3600 * 1000, day = 24 * h;

        QTest::newRow("+1 s over T") << 100 << 1000LL << span(0, 1) << QList<int>{};
        QTest::newRow("+59 s over T")
            << 100 << 59000LL << span(54, 59) << span(0, 12) + span(47, 53);
        QTest::newRow("+2 h over T")
            << 100 << 2 * h << span(7195, 7200) << span(0, 12) + span(7188, 7194);
        QTest::newRow("+1 day over T")
            << 100 << day << span(86395, 86400) << span(0, 12) + span(86388, 86394);
        QTest::newRow("-1 s before T") << 100 << -1000LL << QList<int>{} << QList<int>{};
        QTest::newRow("-1 s after T") << 1099 << -1000LL << QList<int>{} << QList<int>{};
        QTest::newRow("-59 s after T") << 1099 << -59000LL << QList<int>{} << QList<int>{};
        QTest::newRow("-2 h after T") << 1099 << -2 * h << QList<int>{} << QList<int>{};
        QTest::newRow("-1 day after T") << 1099 << -day << QList<int>{} << QList<int>{};

        QTest::newRow("held 2 s over T") << 100 << 2000LL << span(0, 2) << QList<int>{};
        QTest::newRow("held 5 s over T") << 100 << 5000LL << span(0, 5) << QList<int>{};
        QTest::newRow("held 6 s over T") << 100 << 6000LL << span(1, 6) << QList<int>{0};
        QTest::newRow("held 8 s over T") << 100 << 8000LL << span(3, 8) << span(0, 2);
        QTest::newRow("held 10 s over T") << 100 << 10000LL << span(5, 10) << span(0, 4);
        QTest::newRow("held 10 s after T") << 1099 << 10000LL << span(6, 11) << span(1, 5);
    }

    void stepsAndHolds() {
        QFETCH(int, atMs);
        QFETCH(qint64, shiftMs);
        QFETCH(QList<int>, late);
        QFETCH(QList<int>, lost);

        const qint64 dueSecond = kDue.toSecsSinceEpoch();
        const auto [dueDay, dueTimeOfDay] = localDayAndSecond(dueSecond);
        QCOMPARE(dueTimeOfDay, 8 * 3600);

        // Daily plans around T and around where the clock lands.
        FakePrompter prompter;
        PlanLists lists{TestDb()};
        std::map<int, int> planAt; // second of the day -> plan
        const int landing = int(((shiftMs / 1000) % 86400 + 86400) % 86400);
        for (int k = -12; k <= 12; ++k) {
            for (int base : {0, landing}) {
                const int s = (dueTimeOfDay + base + k + 86400) % 86400;
                planAt.emplace(s, int(planAt.size()));
            }
        }
        std::vector<Plan> rows(planAt.size());
        for (const auto& [second, plan] : planAt) {
            const QTime time = QTime(0, 0).addSecs(second);
            Plan& p = rows[plan];
            p.id = plan + 1;
            p.kind = PlanKind::Day;
            p.status = Status::Enabled;
            p.name = time.toString(QStringLiteral("HH:mm:ss"));
            p.begin = time;
            p.end = QTime(23, 59, 59);
            p.music = QStringLiteral("/m/") + p.name + QStringLiteral(".mp3");
        }
        lists.day.Assign(std::move(rows));
        std::map<int, int> secondOfPlan;
        for (const auto& [second, plan] : planAt)
            secondOfPlan.emplace(plan, second);
        const auto event = [&secondOfPlan](int plan, qint64 tick) {
            return QTime(0, 0).addSecs(secondOfPlan[plan]).toString(QStringLiteral("HH:mm:ss")) +
                   QLatin1Char('@') + QString::number(tick);
        };

        // Ticks every 333 ms; from the chosen tick on the clock is moved by shiftMs.
        const qint64 eventMs = dueSecond * 1000 + atMs;
        const qint64 firstMs = qMin(eventMs, eventMs + shiftMs) - 30000;
        const qint64 startMs = eventMs - ((eventMs - firstMs) / kTickMs + 1) * kTickMs;
        const qint64 endMs = qMax(eventMs, eventMs + shiftMs) + 30000;

        FakeClock clock;
        Scheduler scheduler(lists, clock, prompter.reporter);
        using Occurrence = std::pair<int, qint64>; // plan, local Julian day
        std::set<Occurrence> modelQueued, actualQueued;
        std::map<Occurrence, qint64> passed;   // occurrence -> start second passed over
        QStringList modelEvents, actualEvents; // "plan name@tick"
        QList<int> lateSeen;
        qint64 previousSecond = 0, eventTick = -1;
        QStringList doubles;
        qint64 tick = 0;
        for (qint64 base = startMs;; base += kTickMs, ++tick) {
            const qint64 nowMs = base >= eventMs ? base + shiftMs : base;
            if (nowMs > endMs && base > eventMs)
                break;
            if (base == eventMs)
                eventTick = tick;
            clock.setMSecsSinceEpoch(nowMs);
            scheduler.tmrCheckPlanTimer();

            // The rule, independently: which seconds this tick evaluates, which it passes.
            const qint64 current = floorSecond(nowMs);
            qint64 from = current;
            if (tick > 0 && current == previousSecond)
                from = current + 1; // nothing new
            else if (tick > 0 && current > previousSecond)
                from = qMax(previousSecond + 1, current - Scheduler::kMaxCatchUpSeconds);
            for (qint64 e = tick > 0 && current > previousSecond ? previousSecond + 1 : current;
                 e <= current; ++e) {
                const auto [day, second] = localDayAndSecond(e);
                const auto plan = planAt.find(second);
                if (plan == planAt.end())
                    continue;
                const Occurrence o{plan->second, day};
                if (e >= from && modelQueued.insert(o).second)
                    modelEvents << event(o.first, tick);
                passed.emplace(o, e);
            }
            previousSecond = current;

            // What the scheduler queued.
            const auto [tickDay, tickSecond] = localDayAndSecond(current);
            Q_UNUSED(tickSecond);
            for (int r = 0; r < lists.playing.RowCount(); ++r) {
                const int plan = lists.playing.GetCell(kPlanCellId, r).toInt() - 1;
                actualEvents << event(plan, tick);
                if (!actualQueued.insert({plan, tickDay}).second)
                    doubles << lists.playing.GetCell(kPlanCellName, r);
                if (tick == eventTick)
                    lateSeen << int((tickDay - dueDay) * 86400 + secondOfPlan[plan] - dueTimeOfDay);
            }
            lists.playing.Clear();
        }
        QVERIFY(eventTick > 0);

        QList<int> lostSeen;
        for (const auto& [o, e] : passed) {
            if (!actualQueued.count(o))
                lostSeen << int(e - dueSecond);
        }
        std::sort(lostSeen.begin(), lostSeen.end());
        std::sort(lateSeen.begin(), lateSeen.end());

        QVERIFY2(doubles.isEmpty(), qPrintable("queued twice: " + doubles.join(' ')));
        QCOMPARE(lateSeen, late);
        QCOMPARE(lostSeen, lost);
        QCOMPARE(actualEvents, modelEvents);
        QVERIFY2(prompter.all().isEmpty(), qPrintable(prompter.all().join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestClockSteps)
#include "tst_ClockSteps.moc"
