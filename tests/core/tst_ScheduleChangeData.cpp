// A schedule change as bytes between a window and its engine: every field comes back as it was
// sent, and bytes that are not a whole change of this layout are refused.

#include "core/model/ScheduleChangeData.h"

#include <QTest>

// Registering ScheduleChange as a metatype lets QTest::addColumn and QFETCH carry whole changes as
// data rows.
Q_DECLARE_METATYPE(ScheduleChange)

namespace {

// Every field set to something other than its default.
Plan fullPlan(PlanKind kind, const QString& name) {
    // Non-default values make sure a field the writer drops or the reader skips shows up as a
    // mismatch rather than matching a default by chance.
    Plan p;
    p.id = 41;
    p.kind = kind;
    p.status = Status::Disabled;
    // Two weekday bits are set together, so the round trip must keep the whole mask and not just
    // one bit.
    p.weekdays = WeekdayBit(2) | WeekdayBit(7);
    p.monthDay = 31;
    p.unlimited = false;
    p.playDate = QDate(2030, 2, 28);
    p.begin = QTime(7, 5, 9);
    p.end = QTime(7, 6, 0);
    p.limitBegin = QDate(2030, 1, 1);
    p.limitEnd = QDate(2030, 12, 31);
    p.name = name;
    p.music = QStringLiteral("/音乐/铃声 1.mp3");
    p.schedule = QStringLiteral("冬季");
    return p;
}

Holiday fullHoliday(const QString& name) {
    // Aggregate order here must follow Holiday's member order: id, status, name, then the two
    // dates.
    return {77, Status::Disabled, name, QDate(2030, 5, 1), QDate(2030, 5, 5)};
}

DayRule fullRule(DayRuleKind kind, const QString& name) {
    DayRule r;
    r.id = 9;
    r.status = Status::Disabled;
    r.name = name;
    r.kind = kind;
    r.begin = QDate(2030, 10, 10);
    r.end = QDate(2030, 10, 11);
    r.weekday = 5;
    r.schedule = QStringLiteral("考试周");
    return r;
}

ScheduleChange fullChange(ScheduleTable table, ScheduleAction action) {
    ScheduleChange c;
    c.table = table;
    c.action = action;
    c.kind = PlanKind::Month;
    // This id is larger than 32 bits, so it only survives if it is carried as a 64-bit value.
    c.id = 1234567890123;
    c.status = Status::Disabled;
    c.plan = fullPlan(PlanKind::Week, QStringLiteral("早读"));
    c.holiday = fullHoliday(QStringLiteral("校庆"));
    c.rule = fullRule(DayRuleKind::SpecialSchedule, QStringLiteral("运动会"));
    c.user = {QStringLiteral("张老师"), Role::Operator,
              "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA"};
    return c;
}

// QVERIFY on operator== reports only that two values differ, not which ones; the scalar fields use
// QCOMPARE so a failure shows both values.
void compareChanges(const ScheduleChange& got, const ScheduleChange& want) {
    QCOMPARE(got.table, want.table);
    QCOMPARE(got.action, want.action);
    QCOMPARE(got.kind, want.kind);
    QCOMPARE(got.id, want.id);
    QCOMPARE(got.status, want.status);
    QVERIFY(got.plan == want.plan);
    QVERIFY(got.holiday == want.holiday);
    QVERIFY(got.rule == want.rule);
    // User fields are compared one by one, including the optional role and the hash string taken
    // as it stands.
    QCOMPARE(got.user.name, want.user.name);
    QCOMPARE(got.user.role, want.user.role);
    QCOMPARE(got.user.passwordHash, want.user.passwordHash);
    QVERIFY(got.zones == want.zones);
    QVERIFY(got.plans == want.plans);
    QVERIFY(got.holidays == want.holidays);
    QVERIFY(got.rules == want.rules);
}

} // namespace

class TestScheduleChangeData : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data() {
        QTest::addColumn<ScheduleChange>("change");
        // A default change has empty lists and default scalars, which is the smallest layout the
        // reader must accept.
        QTest::newRow("default") << ScheduleChange{};
        QTest::newRow("plan modify") << fullChange(ScheduleTable::Plans, ScheduleAction::Modify);
        ScheduleChange zones = fullChange(ScheduleTable::Plans, ScheduleAction::Add);
        zones.zones = PlanZones::Only({QStringLiteral("教学楼A"), QStringLiteral("操场")});
        QTest::newRow("plan for two zones") << zones;
        // The same change is reused with PlanZones::Every(), so the two zone forms differ only in
        // that field.
        zones.zones = PlanZones::Every();
        QTest::newRow("plan for every zone") << zones;
        QTest::newRow("holiday status")
            << fullChange(ScheduleTable::Holidays, ScheduleAction::SetStatus);
        QTest::newRow("rule delete all")
            << fullChange(ScheduleTable::DayRules, ScheduleAction::DeleteAll);
        QTest::newRow("user add") << fullChange(ScheduleTable::Users, ScheduleAction::Add);
        ScheduleChange password = fullChange(ScheduleTable::Users, ScheduleAction::Modify);
        // With the role emptied, the round trip must keep "no role" distinct from any real role.
        password.user.role.reset(); // a new password only
        QTest::newRow("user password") << password;
        ScheduleChange rows = fullChange(ScheduleTable::Plans, ScheduleAction::AddRows);
        rows.plans = {fullPlan(PlanKind::Once, QStringLiteral("一")),
                      fullPlan(PlanKind::Day, QStringLiteral("二")), Plan{}};
        rows.holidays = {fullHoliday(QStringLiteral("寒假")), Holiday{}};
        rows.rules = {fullRule(DayRuleKind::MakeUpWorkday, QStringLiteral("调休")),
                      fullRule(DayRuleKind::SpecialSchedule, QStringLiteral("特殊"))};
        QTest::newRow("add rows") << rows;
        ScheduleChange onlyRules;
        onlyRules.action = ScheduleAction::AddRows;
        // An empty rule name and an otherwise default change show that the rules list is read even
        // when the other lists are empty.
        onlyRules.rules = {fullRule(DayRuleKind::MakeUpWorkday, QString())};
        QTest::newRow("add rows, rules only") << onlyRules;
    }
    void roundTrip() {
        QFETCH(ScheduleChange, change);
        ScheduleChange back;
        // Starting from -1 means the id check passes only if the reader actually wrote the field,
        // even for the "default" row.
        back.id = -1; // overwritten only by a change that was read
        QVERIFY(ScheduleChangeFromData(ScheduleChangeData(change), &back));
        compareChanges(back, change);
    }

    // Cut short, with bytes after it, of another layout, or naming an action past the last:
    // refused, and the change passed in stays as it was.
    void refusesWhatIsNoChange_data() {
        QTest::addColumn<QByteArray>("data");
        ScheduleChange rows = fullChange(ScheduleTable::Plans, ScheduleAction::AddRows);
        rows.plans = {fullPlan(PlanKind::Once, QStringLiteral("一"))};
        const QByteArray whole = ScheduleChangeData(rows);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << whole.left(whole.size() - 3);
        QTest::newRow("trailing bytes") << whole + QByteArray(1, '\0');
        QByteArray layout = whole;
        // Byte 3 is the low byte of the big-endian layout number, so adding one shifts the layout
        // number by exactly one.
        layout[3] = char(layout[3] + 1); // the layout number, big-endian
        QTest::newRow("other layout") << layout;
        QByteArray action = whole;
        // Setting the action byte one past AddRows names an action that does not exist.
        action[5] = char(int(ScheduleAction::AddRows) + 1); // after layout and table
        QTest::newRow("unknown action") << action;
        // A list that claims more rows than the bytes hold.
        QByteArray counted = ScheduleChangeData(ScheduleChange{});
        counted.chop(12); // the three empty lists' counts
        // The first of the three counts now claims 0x7fffffff rows while only the two zero counts,
        // 8 bytes in all, follow. The reader must refuse this rather than trust the count.
        counted += QByteArray::fromHex("7fffffff") + QByteArray(8, '\0');
        QTest::newRow("huge count") << counted;
    }
    void refusesWhatIsNoChange() {
        QFETCH(QByteArray, data);
        ScheduleChange kept;
        kept.id = 99;
        // A refused read must leave the output untouched, which the id of 99 proves.
        QVERIFY(!ScheduleChangeFromData(data, &kept));
        QCOMPARE(kept.id, qint64(99));
    }
};

// The test needs no GUI, so it runs under a core application only.
QTEST_GUILESS_MAIN(TestScheduleChangeData)
#include "tst_ScheduleChangeData.moc"
