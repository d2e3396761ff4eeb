// The day's preview: its marks on small fixtures, the plans that can never play, and its
// agreement with the real scheduler and player over random days.

#include "FakeAudioOutput.h"
#include "FakeClock.h"
#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "TimeZone.h"
#include "core/model/RunLog.h"
#include "core/model/StoredText.h"
#include "core/playback/Player.h"
#include "core/schedule/DayPreview.h"
#include "core/schedule/NextPlan.h"
#include "core/schedule/Scheduler.h"

#include <QRandomGenerator>
#include <QSignalSpy>

namespace {

// "kind|name|playDate|begin|end|music[|limitBegin|limitEnd[|status]]", kind one of o d w m.
// Read from the stored texts, as a list loaded from the database holds it.
Plan planFrom(const QString& text) {
    // Splits on '|' and hands PlanFromFields its ten fields in its own order: id "0", kind text,
    // status, name, play date, begin, end, music, then both limits. Text fields 6 to 8 are
    // optional and fall back to the unlimited and enabled texts. A kind letter missing from the
    // table gives a default-constructed PlanKind.
    const QStringList f = text.split(QLatin1Char('|'));
    static const QHash<QString, PlanKind> kinds = {{QStringLiteral("o"), PlanKind::Once},
                                                   {QStringLiteral("d"), PlanKind::Day},
                                                   {QStringLiteral("w"), PlanKind::Week},
                                                   {QStringLiteral("m"), PlanKind::Month}};
    Plan p;
    const bool known =
        PlanFromFields({QStringLiteral("0"), KindText(kinds.value(f[0])),
                        f.value(8, QStringLiteral("已启用")), f[1], f[2], f[3], f[4], f[5],
                        f.value(6, QStringLiteral("无限制")), f.value(7, QStringLiteral("无限制"))},
                       &p);
    // Q_ASSERT is compiled out when QT_NO_DEBUG is defined, so in such a build the plan is
    // returned whether or not its text was read.
    Q_ASSERT(known);
    return p;
}

void addPlan(PlanLists& lists, Plan plan) {
    PlanTable& list = lists.ForKind(plan.kind);
    // Ids count from 1 within each kind's own list, in the order plans are added, so plans of
    // different kinds may share an id.
    plan.id = list.RowCount() + 1;
    list.Append(std::move(plan));
}

// "name|status|begin|end".
void addHoliday(PlanLists& lists, const QString& text) {
    const QStringList f = text.split(QLatin1Char('|'));
    // Puts the text into HolidayFromFields' order: id first, then status before name. The id is
    // the row count plus one, so holidays are numbered 1, 2, … in the order they are added.
    lists.holiday.Append(
        HolidayFromFields({QString::number(lists.holiday.RowCount() + 1), f[1], f[0], f[2], f[3]}));
}

// A plan appended to the playing queue as the scheduler appends it on 2024-05-01.
void addQueued(PlanLists& lists, const QString& text) {
    Plan plan = planFrom(text);
    // Every queue entry made here is Waiting, whatever the text's status field says, and carries
    // the fixed queue date 2024-05-01.
    plan.status = Status::Waiting;
    lists.playing.Append({NewQueueEntryId(), plan, QDate(2024, 5, 1)});
}

// Music names tell their length: "/m/90500.mp3" lasts 90.5 s; "/m/missing.mp3" does not
// exist; "/m/bad.mp3" exists but does not play.
qint64 lengthFromName(const QString& path, QString* error) {
    // Takes the last path part and cuts it at its first dot: "/m/90500.mp3" gives "90500", which
    // is read as 90500 ms.
    const QString base = path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
    if (base == QStringLiteral("missing")) {
        *error = QStringLiteral("no such file");
        // The missing-file value lets the preview tell a missing file from one that fails to open,
        // which gets -1 below. Both paths write *error, so callers must pass a non-null pointer.
        return kMusicFileMissing;
    }
    bool ok = false;
    const qint64 ms = base.toLongLong(&ok);
    if (!ok) {
        *error = QStringLiteral("not audio");
        return -1;
    }
    return ms;
}

// "name start-end marks" of every row.
QStringList rowsText(const DayPreview& day) {
    // trimmed() drops the trailing space left when a row has no mark words, so an unmarked row
    // reads "name start-end".
    QStringList out;
    for (const PreviewRow& r : day.rows)
        out << QStringLiteral("%1 %2-%3 %4")
                   .arg(r.plan.name, SecondText(r.predictedStart), SecondText(r.predictedEnd),
                        MarkWords(r))
                   .trimmed();
    return out;
}

} // namespace

class TestDayPreview : public QObject {
    Q_OBJECT

private slots:
    // QTest runs this once before the first test function, so every test below sees the same time
    // zone.
    void initTestCase() { UseTimeZone("UTC"); }

    void marks_data() {
        QTest::addColumn<QStringList>("plans");
        QTest::addColumn<QStringList>("holidays");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("expected");
        const QDate may1(2024, 5, 1); // a Wednesday

        // 晨读 starts at 08:00:00, and its 1800000 ms music fills the plan to its own end, 08:30:00.
        // 上课, planned for 08:10:00, waits for it and starts at 08:30:00, 20 minutes late; its 60 s
        // music ends at 08:31:01. In the next row the weekly bell's own end, 08:20:00, passes
        // while it waits, so it has no start.
        QTest::newRow("delayed behind a long music")
            << QStringList{"d|晨读|每天|08:00:00|08:30:00|/m/1800000.mp3",
                           "d|上课|每天|08:10:00|08:40:00|/m/60000.mp3"}
            << QStringList{} << may1
            << QStringList{"晨读 08:00:00-08:30:00", "上课 08:30:00-08:31:01 推迟20分钟(等待晨读)"};
        // Not started at all: logged missed at the second it reaches the head.
        QTest::newRow("missed: its end passes while it waits")
            << QStringList{"d|晨读|每天|08:00:00|08:30:00|/m/1800000.mp3",
                           "w|铃|周三|08:10:00|08:20:00|/m/5000.mp3"}
            << QStringList{} << may1
            << QStringList{"晨读 08:00:00-08:30:00",
                           "铃 --:--:---08:30:00 推迟20分钟(等待晨读)，将错过"};
        // 90500 ms is 90.5 s, yet 月会 ends 91 s after 09:00:00, at 09:01:31. 广播's 1000 ms music
        // then takes two seconds, and its delay is 09:01:31 minus 09:00:30, which is 1 min 1 s.
        QTest::newRow("short music ends a second after its whole seconds")
            << QStringList{"m|月会|每月 1 号|09:00:00|09:30:00|/m/90500.mp3",
                           "d|广播|每天|09:00:30|09:10:00|/m/1000.mp3"}
            << QStringList{} << may1
            << QStringList{"月会 09:00:00-09:01:31", "广播 09:01:31-09:01:33 推迟1分1秒(等待月会)"};
        // On a date inside an enabled holiday the one-time plan still plays and is listed first.
        // The daily plan gets no times and carries the holiday's name.
        QTest::newRow("holiday holds recurring plans back, not one-time plans")
            << QStringList{"d|晨读|每天|08:00:00|08:30:00|/m/60000.mp3",
                           "o|校庆|2024-05-01|08:00:00|08:30:00|/m/60000.mp3"}
            << QStringList{"劳动节|已启用|2024-05-01|2024-05-05"} << may1
            << QStringList{"校庆 08:00:00-08:01:01", "晨读 --:--:-----:--:-- 节假日停播(劳动节)"};
        // The same holiday, disabled, leaves the day regular and adds no mark.
        QTest::newRow("disabled holiday has no effect")
            << QStringList{"d|晨读|每天|08:00:00|08:30:00|/m/60000.mp3"}
            << QStringList{"劳动节|已禁用|2024-05-01|2024-05-05"} << may1
            << QStringList{"晨读 08:00:00-08:01:01"};
        // Limits are inclusive at both ends. 周会's limits start the day after, so it is left out;
        // 晨读's limits end on the previewed day, so it plays.
        QTest::newRow("limit dates exclude the day")
            << QStringList{"w|周会|周三|08:00:00|08:30:00|/m/60000.mp3|2024-05-02|2024-05-31",
                           "d|晨读|每天|09:00:00|09:30:00|/m/60000.mp3|2024-04-01|2024-05-01"}
            << QStringList{} << may1
            << QStringList{"周会 --:--:-----:--:-- 不在限制日期内", "晨读 09:00:00-09:01:01"};
        // All three start at 08:00:00. The two that cannot play end in that same second, so 丙 is
        // not delayed and its 10 s music ends at 08:00:11.
        QTest::newRow("missing and unplayable music end at once")
            << QStringList{"d|甲|每天|08:00:00|08:30:00|/m/missing.mp3",
                           "d|乙|每天|08:00:00|08:30:00|/m/bad.mp3",
                           "d|丙|每天|08:00:00|08:30:00|/m/10000.mp3"}
            << QStringList{} << may1
            << QStringList{"甲 08:00:00-08:00:00 文件缺失", "乙 08:00:00-08:00:00 无法播放",
                           "丙 08:00:00-08:00:11"};
        // The 600 s music holds the queue until 08:10:01, so the second daily 铃, planned for
        // 08:05:00, is delayed 5 min 1 s. The one-time 铃 is listed with no times and a same-name
        // mark.
        QTest::newRow("same kind and name is not queued twice; another kind is")
            << QStringList{"d|铃|每天|08:00:00|08:30:00|/m/600000.mp3",
                           "d|铃|每天|08:05:00|08:30:00|/m/60000.mp3",
                           "o|铃|2024-05-01|08:05:00|08:30:00|/m/60000.mp3"}
            << QStringList{} << may1
            << QStringList{"铃 08:00:00-08:10:01", "铃 08:10:01-08:11:02 推迟5分1秒(等待铃)",
                           "铃 --:--:-----:--:-- 同名计划在队列中,不加入"};
        // Plans due in the same second are walked one-time, daily, weekly, monthly, whatever their
        // order in the lists. Each 1000 ms music takes two seconds, so the delays grow 2, 4, 6 s,
        // and each names the one-time plan.
        QTest::newRow("one second: one-time first, then daily, weekly, monthly")
            << QStringList{"m|月|每月 1 号|08:00:00|08:30:00|/m/1000.mp3",
                           "w|周|周一、三|08:00:00|08:30:00|/m/1000.mp3",
                           "d|天|每天|08:00:00|08:30:00|/m/1000.mp3",
                           "o|次|2024-05-01|08:00:00|08:30:00|/m/1000.mp3"}
            << QStringList{} << may1
            << QStringList{"次 08:00:00-08:00:02", "天 08:00:02-08:00:04 推迟2秒(等待次)",
                           "周 08:00:04-08:00:06 推迟4秒(等待次)",
                           "月 08:00:06-08:00:08 推迟6秒(等待次)"};
        // Plans not due on the date are left out of the rows entirely, so the expected list is
        // empty.
        QTest::newRow("not due: other weekday, other day, other date, disabled")
            << QStringList{"w|周|周二|08:00:00|08:30:00|/m/1000.mp3",
                           "m|月|每月 2 号|08:00:00|08:30:00|/m/1000.mp3",
                           "o|次|2024-05-02|08:00:00|08:30:00|/m/1000.mp3",
                           "d|停|每天|08:00:00|08:30:00|/m/1000.mp3|无限制|无限制|已禁用"}
            << QStringList{} << may1 << QStringList{};
    }

    void marks() {
        QFETCH(QStringList, plans);
        QFETCH(QStringList, holidays);
        QFETCH(QDate, date);
        QFETCH(QStringList, expected);
        // New lists are built for each data row, so plans and holidays of one row never reach
        // another.
        PlanLists lists{TestDb()};
        for (const QString& p : plans)
            addPlan(lists, planFrom(p));
        for (const QString& h : holidays)
            addHoliday(lists, h);
        // Called without a moment, the day is walked from its start, so no row is marked passed.
        const DayPreview day = PreviewDay(lists, date, lengthFromName);
        QCOMPARE(rowsText(day), expected);
        // The holiday flag and the holiday name must agree: a holiday day has a name, and any
        // other day has none.
        QCOMPARE(day.holiday, !day.holidayName.isEmpty());
    }

    // A row's notes are its own: a copy changed later leaves the row it came from as it was.
    void notesBelongToTheirRow() {
        PreviewRow row;
        row.setNote(&PreviewNotes::musicError, QStringLiteral("无法解码"));
        // The copy starts with row's 无法解码 note. Clearing it in the copy and adding 早读 there must
        // change nothing in row.
        PreviewRow copy = row;
        copy.setNote(&PreviewNotes::musicError, {});
        copy.setNote(&PreviewNotes::delayedBehind, QStringLiteral("早读"));
        QCOMPARE(row.notes().musicError, QStringLiteral("无法解码"));
        QVERIFY(row.notes().delayedBehind.isEmpty());
        QVERIFY(copy.notes().musicError.isEmpty());
        QCOMPARE(copy.notes().delayedBehind, QStringLiteral("早读"));
    }

    // A day rule's held-back plans are listed with the rule's name and never walked (the plan
    // after one is not delayed behind it); plans of other schedules are not listed at all.
    void ruleMarks_data() {
        // The rule text carries no id; ruleMarks puts "1" in front before reading it.
        QTest::addColumn<QString>("rule"); // "status|name|kind|begin|end|weekday|schedule"
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expected");
        // On 2024-09-29, a Sunday, the make-up rule holds back the Sunday plan. The Monday plan
        // therefore starts on time at 08:00:30 rather than waiting out the 1800 s music, and the
        // exam plan, of another schedule, is not listed.
        QTest::newRow("make-up Sunday as Monday")
            << "已启用|国庆调休|调休上班|2024-09-29|2024-09-29|周一|"
            << "调休上班（国庆调休），按周一上课"
            << QStringList{"周日 --:--:-----:--:-- 规则停播(国庆调休)", "周一 08:00:30-08:01:31",
                           "每天 09:00:00-09:01:01"};
        // The exam rule holds back both regular plans, the Sunday one and the daily one. Only the
        // exam-schedule plan plays, at its own 08:00:40.
        QTest::newRow("exam schedule")
            << "已启用|期末考试|特殊作息|2024-09-28|2024-09-30||考试"
            << "特殊作息（期末考试）：考试"
            << QStringList{"周日 --:--:-----:--:-- 规则停播(期末考试)", "考试 08:00:40-08:01:41",
                           "每天 --:--:-----:--:-- 规则停播(期末考试)"};
        // With the rule disabled the day is regular. The Sunday plan plays its 1800 s up to
        // 08:30:00, and neither the Monday plan nor the exam plan is listed.
        QTest::newRow("disabled rule")
            << "已禁用|国庆调休|调休上班|2024-09-29|2024-09-29|周一|"
            << "常规" << QStringList{"周日 08:00:00-08:30:00", "每天 09:00:00-09:01:01"};
    }
    void ruleMarks() {
        QFETCH(QString, rule);
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);
        PlanLists lists{TestDb()};
        addPlan(lists, planFrom("w|周日|周日|08:00:00|08:30:00|/m/1800000.mp3"));
        addPlan(lists, planFrom("w|周一|周一|08:00:30|08:30:00|/m/60000.mp3"));
        // planFrom reads no schedule field, so the exam plan's schedule is set after reading.
        Plan exam = planFrom("w|考试|周日|08:00:40|08:30:00|/m/60000.mp3");
        exam.schedule = QStringLiteral("考试");
        addPlan(lists, exam);
        addPlan(lists, planFrom("d|每天|每天|09:00:00|09:30:00|/m/60000.mp3"));
        DayRule r;
        QVERIFY(DayRuleFromFields(QStringList{"1"} + rule.split(QLatin1Char('|')), &r));
        lists.rules.Append(r);
        // Previewed on the rule's only date, so the rule is in force unless disabled.
        const DayPreview day = PreviewDay(lists, QDate(2024, 9, 29), lengthFromName);
        QCOMPARE(DayKindText(day.kind), kind);
        QCOMPARE(rowsText(day), expected);
    }

    // As of 10:00:01 on May 1: a one-time plan whose second has passed is shown passed with its
    // stored status and not walked; one within the scheduler's catch-up, one still to come and
    // one queued ("等待播放") are walked as before.
    void passedOneTime_data() {
        QTest::addColumn<QStringList>("plans");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("expected");
        const QDate may1(2024, 5, 1);
        // A one-time plan planned for 08:00:00, never queued and still enabled, is listed with no
        // times as passed, together with its enabled status.
        QTest::newRow("never queued, still enabled")
            << QStringList{"o|升旗|2024-05-01|08:00:00|08:30:00|/m/60000.mp3"} << may1
            << QStringList{"升旗 --:--:-----:--:-- 已过 · 已启用"};
        // The completed 升旗 is not walked, so 晨读 starts at its own 08:10:00 instead of behind 升旗's
        // 1800 s music.
        QTest::newRow("ran: its status, and no delay for the plan after it")
            << QStringList{"o|升旗|2024-05-01|08:00:00|08:30:00|/m/"
                           "1800000.mp3|无限制|无限制|成功完成",
                           "d|晨读|每天|08:10:00|08:40:00|/m/60000.mp3"}
            << may1
            << QStringList{"升旗 --:--:-----:--:-- 已过 · 成功完成", "晨读 08:10:00-08:11:01"};
        QTest::newRow("stopped and missed ones too")
            << QStringList{"o|甲|2024-05-01|08:00:00|08:30:00|/m/"
                           "1000.mp3|无限制|无限制|用户终止播放",
                           "o|乙|2024-05-01|09:00:00|09:30:00|/m/1000.mp3|无限制|无限制|错过播放"}
            << may1
            << QStringList{"甲 --:--:-----:--:-- 已过 · 用户终止播放",
                           "乙 --:--:-----:--:-- 已过 · 错过播放"};
        // 近 is 4 s before 10:00:01 and is still walked. Rows come in order of predicted start, so
        // the queued 队 at 09:00:00 leads.
        QTest::newRow("within the catch-up, later, queued: walked")
            << QStringList{"o|近|2024-05-01|09:59:57|10:30:00|/m/1000.mp3",
                           "o|后|2024-05-01|11:00:00|11:30:00|/m/1000.mp3",
                           "o|队|2024-05-01|09:00:00|12:00:00|/m/1000.mp3|无限制|无限制|等待播放"}
            << may1
            << QStringList{"队 09:00:00-09:00:02", "近 09:59:57-09:59:59", "后 11:00:00-11:00:02"};
        // A disabled one-time plan whose time has passed gets no row at all.
        QTest::newRow("disabled, passed: not listed")
            << QStringList{"o|停|2024-05-01|08:00:00|08:30:00|/m/1000.mp3|无限制|无限制|已禁用"}
            << may1 << QStringList{};
        // Previewing 04-30 as of 05-01 10:00:01 puts every one-time plan of that date in the past,
        // the queued one included.
        QTest::newRow("a day before: all passed, queued ones too")
            << QStringList{"o|晚|2024-04-30|23:00:00|23:30:00|/m/1000.mp3",
                           "o|队|2024-04-30|22:00:00|23:30:00|/m/1000.mp3|无限制|无限制|等待播放"}
            << QDate(2024, 4, 30)
            << QStringList{"队 --:--:-----:--:-- 已过 · 等待播放",
                           "晚 --:--:-----:--:-- 已过 · 已启用"};
        // On 05-02 nothing has passed. The completed 完 is not listed; only the enabled 早 is.
        QTest::newRow("a day ahead: none passed")
            << QStringList{"o|早|2024-05-02|08:00:00|08:30:00|/m/1000.mp3",
                           "o|完|2024-05-02|08:00:00|08:30:00|/m/1000.mp3|无限制|无限制|成功完成"}
            << QDate(2024, 5, 2) << QStringList{"早 08:00:00-08:00:02"};
    }
    void passedOneTime() {
        QFETCH(QStringList, plans);
        QFETCH(QDate, date);
        QFETCH(QStringList, expected);
        PlanLists lists{TestDb()};
        for (const QString& p : plans)
            addPlan(lists, planFrom(p));
        const DayPreview day =
            PreviewDay(lists, date, lengthFromName, QDateTime(QDate(2024, 5, 1), QTime(10, 0, 1)));
        QCOMPARE(rowsText(day), expected);
        // In these rows a row has no start exactly when it is marked passed.
        for (const PreviewRow& row : day.rows)
            QCOMPARE(bool(row.marks & kMarkPassed), row.predictedStart < 0);
    }

    // The next plan: never a one-time plan whose second passed without it being queued (the
    // day's walk would put it behind a long plan, later than now); behind a held head of the
    // queue, the next plan starts when the hold ends.
    void nextPlanPassedAndHeld() {
        PlanLists lists{TestDb()};
        FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 20, 0)));
        addPlan(lists, planFrom("d|晨读|每天|08:00:00|09:00:00|/m/1800000.mp3"));
        addPlan(lists, planFrom("o|升旗|2024-05-01|08:10:00|08:50:00|/m/60000.mp3"));
        addPlan(lists, planFrom("d|上课|每天|09:00:00|09:40:00|/m/60000.mp3"));
        NextPlan next(lists, clock, lengthFromName);
        // At 08:20:00 晨读 has already started, and 升旗 (08:10:00) passed without being queued. The
        // next plan is therefore 上课 at 09:00:00, 2400 s away.
        next.Update();
        QVERIFY(next.hasNext());
        QCOMPARE(next.next().plan.name, QStringLiteral("上课"));
        QCOMPARE(next.secondsToGo(), 40 * 60);
        QVERIFY(!next.heldBack());

        // 晨读 is stopped at 08:20 and holds the queue until 09:00:30 (its end, say).
        addQueued(lists, "d|晨读|每天|08:00:00|09:00:30|/m/1800000.mp3");
        // With the queued 晨读 holding the queue until 09:00:30, 上课 moves from 09:00:00 to 09:00:30.
        // That gives 2430 s to go and a 30 s delay behind 晨读.
        next.setHoldUntil(QDateTime(QDate(2024, 5, 1), QTime(9, 0, 30)));
        next.Update();
        QCOMPARE(next.next().plan.name, QStringLiteral("上课"));
        QCOMPARE(next.next().predictedStart, 9 * 3600 + 30);
        QCOMPARE(next.secondsToGo(), 40 * 60 + 30);
        QCOMPARE(MarkWords(next.next()), QStringLiteral("推迟30秒(等待晨读)"));
        QVERIFY(next.heldBack());

        // A row waiting behind the held head is the one that starts then.
        addQueued(lists, "d|广播|每天|08:15:00|09:30:00|/m/60000.mp3");
        // 广播 was planned for 08:15:00 and waits behind 晨读, so it takes 09:00:30. Its delay is
        // 09:00:30 minus 08:15:00, which is 2730 s.
        next.Update();
        QCOMPARE(next.next().plan.name, QStringLiteral("广播"));
        QCOMPARE(next.next().predictedStart, 9 * 3600 + 30);
        QCOMPARE(next.next().delaySeconds, 45 * 60 + 30);

        // An empty QDateTime clears the hold, and 上课 is next again without the delayed mark.
        next.setHoldUntil({});
        next.Update();
        QCOMPARE(next.next().plan.name, QStringLiteral("上课"));
        QCOMPARE(next.next().marks & kMarkDelayed, 0);
        QVERIFY(!next.heldBack());
    }

    void neverPlaying_data() {
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("reason"); // empty: it can play
        // Checked as of 2024-05-01 10:00:01: limits that ended the day before mean the plan can
        // never play.
        QTest::newRow("limit passed") << "d|a|每天|08:00:00|08:30:00|/m/1.mp3|2024-01-01|2024-04-30"
                                      << "限制日期已过";
        // The limit end is inclusive, so a limit ending on the check date is not reported.
        QTest::newRow("limit ends today")
            << "d|a|每天|08:00:00|08:30:00|/m/1.mp3|2024-01-01|2024-05-01"
            << "";
        // A disabled plan is not reported, even when its limits have passed.
        QTest::newRow("limit passed, disabled")
            << "d|a|每天|08:00:00|08:30:00|/m/1.mp3|2024-01-01|2024-04-30|已禁用"
            << "";
        // June has 30 days, so day 31 never falls within 06-01 to 06-30.
        QTest::newRow("day 31 in a 30-day range")
            << "m|a|每月 31 号|08:00:00|08:30:00|/m/1.mp3|2024-06-01|2024-06-30"
            << "限制日期内没有每月 31 号";
        // February 2025 has 28 days, so day 30 never comes within the limits.
        QTest::newRow("day 30 in February only")
            << "m|a|每月 30 号|08:00:00|08:30:00|/m/1.mp3|2025-02-01|2025-02-28"
            << "限制日期内没有每月 30 号";
        // 2028 is a leap year, so 02-29 lies within the limits.
        QTest::newRow("day 29 in a leap February")
            << "m|a|每月 29 号|08:00:00|08:30:00|/m/1.mp3|2028-02-01|2028-02-29"
            << "";
        // The range reaches July 31, so day 31 occurs once.
        QTest::newRow("day 31 across two months")
            << "m|a|每月 31 号|08:00:00|08:30:00|/m/1.mp3|2024-06-15|2024-07-31"
            << "";
        QTest::newRow("day 31 unlimited") << "m|a|每月 31 号|08:00:00|08:30:00|/m/1.mp3"
                                          << "";
        // A one-time plan whose time is before the check moment and which is still enabled is
        // reported, whether its date is yesterday or today.
        QTest::newRow("one-time yesterday") << "o|a|2024-04-30|08:00:00|08:30:00|/m/1.mp3"
                                            << "播放时间已过，仍为“已启用”";
        QTest::newRow("one-time earlier today") << "o|a|2024-05-01|09:00:00|09:30:00|/m/1.mp3"
                                                << "播放时间已过，仍为“已启用”";
        // 09:59:56 is 5 s before 10:00:01 and counts as within the catch-up, unlike 09:00:00 in
        // the row above.
        QTest::newRow("one-time within the catch-up") << "o|a|2024-05-01|09:59:56|10:30:00|/m/1.mp3"
                                                      << "";
        QTest::newRow("one-time later today") << "o|a|2024-05-01|11:00:00|11:30:00|/m/1.mp3"
                                              << "";
        // A stored completed status keeps a past one-time plan from being reported.
        QTest::newRow("one-time done")
            << "o|a|2024-04-30|08:00:00|08:30:00|/m/1.mp3|无限制|无限制|成功完成"
            << "";
        QTest::newRow("weekly without weekday") << "w|a|周|08:00:00|08:30:00|/m/1.mp3"
                                                << "没有选择星期";
        // "8:00" is not in the HH:mm:ss form the other begins use, so the start time is reported
        // as invalid.
        QTest::newRow("bad start time") << "d|a|每天|8:00|08:30:00|/m/1.mp3"
                                        << "开始时间无效";
    }

    void neverPlaying() {
        QFETCH(QString, plan);
        QFETCH(QString, reason);
        PlanLists lists{TestDb()};
        addPlan(lists, planFrom(plan));
        const QList<NeverPlays> found =
            FindNeverPlaying(lists, QDateTime(QDate(2024, 5, 1), QTime(10, 0, 1)));
        // With a single plan per row there is at most one finding; an empty reason means none.
        QCOMPARE(found.size(), reason.isEmpty() ? 0 : 1);
        if (!reason.isEmpty())
            QCOMPARE(found.first().reason, reason);
    }

    // The next plan follows the clock and list changes, and says when nothing is left.
    void nextPlan() {
        PlanLists lists{TestDb()};
        FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(7, 59, 0)));
        // NextPlan is built before any plan exists; the test relies on Update seeing the plans
        // added afterwards.
        NextPlan next(lists, clock, lengthFromName);
        addPlan(lists, planFrom("d|晨读|每天|08:00:00|08:30:00|/m/1800000.mp3"));
        addPlan(lists, planFrom("d|上课|每天|08:10:00|08:40:00|/m/60000.mp3"));
        next.Update();
        QVERIFY(next.hasNext());
        QCOMPARE(next.next().plan.name, QStringLiteral("晨读"));
        // From 07:59:00 to 晨读 at 08:00:00 is 60 s.
        QCOMPARE(next.secondsToGo(), 60);

        // At 08:00:00, 晨读's start is no longer after now, so 上课 is next. It waits behind 晨读 until
        // 08:30:00, 1800 s away.
        clock.set(QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0)));
        next.Update();
        QCOMPARE(next.next().plan.name, QStringLiteral("上课"));
        QCOMPARE(next.secondsToGo(), 30 * 60); // delayed behind the first

        // A holiday entered for today: nothing left, found without an explicit update.
        QSignalSpy changed(&next, &NextPlan::changed);
        addHoliday(lists, QStringLiteral("调休|已启用|2024-05-01|2024-05-01"));
        // wait runs the event loop for up to 1000 ms; the holiday append alone must lead to
        // changed, without an Update call.
        QVERIFY(changed.wait(1000));
        QVERIFY(!next.hasNext());
        QVERIFY(next.holiday());
        QCOMPARE(next.holidayName(), QStringLiteral("调休"));

        // The next day is no holiday.
        clock.set(QDateTime(QDate(2024, 5, 2), QTime(0, 0, 0)));
        // From 2024-05-02 00:00:00 to 晨读 at 08:00:00 is 8 × 3600 s.
        next.Update();
        QVERIFY(next.hasNext());
        QCOMPARE(next.secondsToGo(), 8 * 3600);
    }

    // Random plan sets, with schedules on the plans, day rules and holidays, through the real
    // scheduler and player, second by second, against the prediction: every plan starts (or
    // fails to open) in the second predicted, and no other.
    void agreesWithScheduler() {
        // The fixed seed makes the 40 sets the same on every run, so a set number printed on
        // failure can be run again.
        QRandomGenerator rng(20241213);
        int marked[9] = {}; // rows per mark over all sets, so the sets are seen to reach them
        int ruleDays = 0;   // sets whose date has a rule in force
        for (int set = 0; set < 40; ++set) {
            // 2024 has 366 days, so the dates cover the whole year.
            const QDate date = QDate(2024, 1, 1).addDays(rng.bounded(366));
            // Each set gets its own data folder, lists, clock, audio and run objects, built in
            // dependency order: run log, then player, then the scheduler holding the player.
            TempDataFolder data;
            FakePrompter prompter;
            PlanLists lists{TestDb()};
            FakeClock clock;
            FakeAudioOutput audio;
            RunLog runLog(lists, clock, prompter.reporter);
            Player player(lists, audio, clock, runLog, prompter.reporter);
            Scheduler scheduler(lists, clock, prompter.reporter, &player);

            // 10 to 39 plans, with begins spread over 60 to 1859 s after 08:00:00.
            const int plans = 10 + rng.bounded(30);
            const int window = 60 + rng.bounded(1800); // start seconds spread over this much
            for (int i = 0; i < plans; ++i) {
                StoredPlan p;
                const int kind = rng.bounded(4);
                p.kind = static_cast<PlanKind>(kind);
                // Names drawn from p0 to p(plans-1) repeat often enough to reach the same-name
                // mark.
                p.name = QStringLiteral("p%1").arg(rng.bounded(plans)); // some names repeat
                const int begin = 8 * 3600 + rng.bounded(window);
                p.begin = SecondText(begin);
                // Each plan's end lies 1 to 900 s after its begin.
                p.end = SecondText(begin + 1 + rng.bounded(900));
                // Music paths are unique per plan index, so each open call names one plan.
                p.music = QStringLiteral("/m/%1.mp3").arg(i);
                // Nine in ten musics get a length of 300 to 600299 ms. The fake audio has no
                // length for the rest, so they fail to open.
                if (rng.bounded(10) > 0)
                    audio.lengths.insert(p.music, 300 + rng.bounded(600000));
                if (rng.bounded(10) == 0)
                    p.status = Status::Disabled;
                // A quarter of the plans are set on other, a day after or three days before the
                // date, so some plans are not due.
                const QDate other = date.addDays(rng.bounded(2) ? 1 : -3);
                const QDate on = rng.bounded(4) ? date : other;
                if (kind == 0) {
                    p.playDate = on.toString(QStringLiteral("yyyy-MM-dd"));
                } else if (kind == 1) {
                    p.playDate = QStringLiteral("每天");
                } else if (kind == 2) {
                    // Weekly plans get on's weekday plus one random weekday, which may be the same
                    // one.
                    std::array<bool, 7> days{};
                    days[on.dayOfWeek() - 1] = true;
                    days[rng.bounded(7)] = true;
                    p.playDate = WeekdaysText(WeekdaysOf(days));
                } else {
                    p.playDate = MonthDayText(on.day());
                }
                // A quarter of the recurring plans get limits starting within two days of the date
                // and lasting zero to two more days, so the date may fall inside, before or after
                // them.
                if (kind > 0 && rng.bounded(4) == 0) {
                    const QDate from = date.addDays(rng.bounded(5) - 2);
                    p.limitBegin = from.toString(QStringLiteral("yyyy-MM-dd"));
                    p.limitEnd =
                        from.addDays(rng.bounded(3)).toString(QStringLiteral("yyyy-MM-dd"));
                }
                if (kind > 0) // half regular, the rest in the day's schedule or another
                    p.schedule = QStringList{"", "", "考试", "半天"}.at(rng.bounded(4));
                // Plans are stored here and read back by ReloadAll, so this test goes through the
                // database, whereas the other tests append to the lists directly.
                QVERIFY(StorePlan(p) > 0);
            }
            // The date's holiday and rules: enabled or not, some covering it, some beside it.
            const auto near = [&rng, &date](int from) {
                // Gives the date moved by from or by from + 1 days.
                return date.addDays(from + rng.bounded(2));
            };
            // A holiday, when drawn, starts 0 or 1 day before the date and ends 0 or 1 day after
            // it, so it always covers the date; only its status varies.
            if (rng.bounded(4) == 0)
                StoreHoliday(QStringLiteral("假"),
                             rng.bounded(2) ? Status::Enabled : Status::Disabled,
                             date.addDays(-rng.bounded(2)).toString(QStringLiteral("yyyy-MM-dd")),
                             date.addDays(rng.bounded(2)).toString(QStringLiteral("yyyy-MM-dd")));
            for (int r = rng.bounded(3); r > 0; --r) {
                const bool makeUp = rng.bounded(2) == 0;
                // Four in five rules begin the day before the date or on it and last one or two
                // days. The rest begin one or two days after it.
                const QDate begin = rng.bounded(5) ? near(-1) : near(1);
                // Fields: id 0, status, name, kind, begin, end, weekday 1 to 7, schedule. Only
                // special schedules carry a schedule text.
                StoreDayRule(
                    {0, rng.bounded(5) ? Status::Enabled : Status::Disabled,
                     QStringLiteral("规则%1").arg(r),
                     makeUp ? DayRuleKind::MakeUpWorkday : DayRuleKind::SpecialSchedule, begin,
                     begin.addDays(rng.bounded(2)), 1 + rng.bounded(7),
                     makeUp ? QString() : QStringList{"考试", "半天", "其他"}.at(rng.bounded(3))});
            }
            ReloadAll(lists);

            const DayPreview day =
                PreviewDay(lists, date, [&audio](const QString& path, QString* error) -> qint64 {
                    if (audio.lengths.contains(path))
                        return audio.lengths.value(path);
                    *error = QStringLiteral("cannot open");
                    return -1;
                });
            // The next plan, kept list by list, agrees with the whole day's preview as of the
            // same moment (one-time plans whose second has passed unqueued drop out of both).
            FakeClock at(QDateTime(date, QTime(7, 59, 59)));
            // Gives the same results as the preview's function above, though it writes the error
            // text on every call.
            const MusicLengthFn nextLength = [&audio](const QString& path,
                                                      QString* error) -> qint64 {
                *error = QStringLiteral("cannot open");
                return audio.lengths.value(path, -1);
            };
            NextPlan next(lists, at, nextLength);
            for (int probe = 0; probe < 20; ++probe) {
                // Probes fall from 07:59:59 up to window + 898 s after 08:00:00, covering every
                // begin and later seconds.
                at.set(QDateTime(date, QTime(8, 0)).addSecs(rng.bounded(window + 900) - 1));
                next.Update();
                const int now = at.now().time().msecsSinceStartOfDay() / 1000;
                const DayPreview asOfNow = PreviewDay(lists, date, nextLength, at.now());
                const PreviewRow* expected = nullptr;
                for (const PreviewRow& r : asOfNow.rows) {
                    // The strict less-than keeps the first row in walk order when two rows start
                    // in the same second.
                    if (r.sounds() && r.predictedStart > now &&
                        (!expected || r.predictedStart < expected->predictedStart))
                        expected = &r;
                }
                QCOMPARE(next.hasNext(), expected != nullptr);
                if (expected) {
                    QCOMPARE(next.next().plan.name, expected->plan.name);
                    QCOMPARE(next.next().plan.music, expected->plan.music);
                    QCOMPARE(next.secondsToGo(), expected->predictedStart - now);
                }
            }

            // A bool added to an int counts as 0 or 1.
            ruleDays += day.kind.hasRule();
            QStringList predicted;
            int last = 0;
            for (const PreviewRow& r : day.rows) {
                if (r.predictedStart >= 0)
                    predicted << QStringLiteral("%1@%2").arg(r.plan.music,
                                                             SecondText(r.predictedStart));
                // last is the latest planned start or predicted end, so the run below reaches
                // every row, including rows with no start.
                last = qMax(last, qMax(r.plannedStart, r.predictedEnd));
                // Counts each of the nine mark bits on its own.
                for (int m = 0; m < 9; ++m)
                    marked[m] += (r.marks >> m) & 1;
            }

            // Each second as the window's timers meet it: the scheduler tick just after the
            // boundary, then the count-down of a plan started in an earlier second, then the
            // playing tick.
            QStringList seen;
            int countDownSince = -1;
            // From 07:59:58 to two seconds past last, so the first begins at 08:00:00 are met from
            // before.
            for (int s = 8 * 3600 - 2; s <= last + 2; ++s) {
                // 3 ms past each whole second puts the clock just after the boundary.
                clock.set(QDateTime(date, QTime(0, 0)).addMSecs(s * 1000LL + 3));
                // The call count before this second's timers picks out only the opens made within
                // it.
                const qsizetype calls = audio.calls.size();
                // follow records the second in which a count-down became active and forgets it
                // when the count-down stops.
                auto follow = [&] {
                    if (!player.countDownActive())
                        countDownSince = -1;
                    else if (countDownSince < 0)
                        countDownSince = s;
                };
                scheduler.tmrCheckPlanTimer();
                follow();
                // The count-down timer runs only from the second after the one in which the
                // count-down began.
                if (countDownSince >= 0 && countDownSince < s) {
                    player.tmrMusicPlayTimeTimer();
                    follow();
                }
                player.tmrCheckPlayingTimer();
                follow();
                // Each "open:path" call becomes "path@HH:MM:SS", the same form as the predicted
                // list.
                for (qsizetype c = calls; c < audio.calls.size(); ++c) {
                    if (audio.calls[c].startsWith(QStringLiteral("open:")))
                        seen << audio.calls[c].mid(5) + QLatin1Char('@') + SecondText(s);
                }
            }
            // Two seconds past the last row the queue must be empty; the set number is the failure
            // message.
            QVERIFY2(lists.playing.RowCount() == 0, qPrintable(QString::number(set)));
            // Music paths are unique, so sorting both lists compares them regardless of walk
            // order.
            predicted.sort();
            seen.sort();
            // Prints the set, date, day kind and rows before the compare fails, to identify the
            // failing set.
            if (predicted != seen)
                qInfo() << "set" << set << date << DayKindText(day.kind) << rowsText(day);
            QCOMPARE(seen, predicted);
        }
        // Every other mark must be reached at least once across the 40 sets.
        for (int m = 0; m < 9; ++m) {
            // No file is missing here (the fake tells only "cannot open"), and nothing has
            // passed (the day is walked from its start).
            if (m != 4 && m != 7)
                QVERIFY2(marked[m] > 0, qPrintable(QString::number(m)));
        }
        // At least five sets must fall on a date with a rule in force.
        QVERIFY2(ruleDays >= 5, qPrintable(QString::number(ruleDays)));
    }
};

QTEST_GUILESS_MAIN(TestDayPreview)
#include "tst_DayPreview.moc"
