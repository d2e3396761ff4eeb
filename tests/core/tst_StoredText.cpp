// The one mapping between typed plan values and the texts stored in the database: every text
// the program writes reads back to the same value and is written back byte for byte, and the
// hand-edited forms are read as leniently (and no more) as the program always read them.

#include "core/model/StoredText.h"
#include "core/schedule/PlanMatch.h"

#include <QTest>

// Registering both enums as metatypes lets the data-driven rows store them in QTest columns and
// read them back with QFETCH.
Q_DECLARE_METATYPE(PlanKind)
Q_DECLARE_METATYPE(Status)

namespace {

// Single-day sets in Qt's numbering, Monday 1 through Sunday 7. The later checks build expected
// sets from them with bitwise unions such as kMonday | kWednesday.
constexpr WeekdaySet kMonday = WeekdayBit(1), kWednesday = WeekdayBit(3), kSunday = WeekdayBit(7);

// A stored plan row of the kind with the given play date, enabled and unlimited.
QStringList storedRow(PlanKind kind, const QString& playDate) {
    // The ten fields follow the stored column order: ID, kind, status, name, play date, begin
    // time, end time, music, limit begin and limit end. The tests below rely on these indices,
    // such as [2] for status, [3] for name, [7] for music and [8]/[9] for the limits.
    return {QStringLiteral("3"),
            KindText(kind),
            QStringLiteral("已启用"),
            QStringLiteral("Bell"),
            playDate,
            QStringLiteral("08:00:00"),
            QStringLiteral("08:05:00"),
            QStringLiteral("/music/a b.mp3"),
            QStringLiteral("无限制"),
            QStringLiteral("无限制")};
}

} // namespace

// Each *_data slot fills a table of rows, and the slot of the same name without the suffix runs
// once per row, reading the columns back with QFETCH.
class TestStoredText : public QObject {
    Q_OBJECT
private slots:
    void kinds_data() {
        QTest::addColumn<PlanKind>("kind");
        // The expected text is kept as UTF-8 bytes, so comparing toUtf8() output checks the stored
        // text byte for byte rather than by some looser string comparison.
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("once") << PlanKind::Once << QByteArray("一次性定时播放");
        QTest::newRow("day") << PlanKind::Day << QByteArray("每天定时播放");
        QTest::newRow("week") << PlanKind::Week << QByteArray("每周定时播放");
        QTest::newRow("month") << PlanKind::Month << QByteArray("每月定时播放");
    }
    void kinds() {
        QFETCH(PlanKind, kind);
        QFETCH(QByteArray, utf8);
        QCOMPARE(KindText(kind).toUtf8(), utf8);
        // KindFromText returns an empty optional for anything it does not know, so wrapping the
        // expected kind in std::optional compares both presence and value.
        QCOMPARE(KindFromText(QString::fromUtf8(utf8)), std::optional<PlanKind>(kind));
        // Only the exact text is the kind.
        QVERIFY(!KindFromText(QString::fromUtf8(utf8) + QLatin1Char(' ')));
    }

    void statuses_data() {
        QTest::addColumn<Status>("status");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("enabled") << Status::Enabled << QByteArray("已启用");
        QTest::newRow("disabled") << Status::Disabled << QByteArray("已禁用");
        QTest::newRow("waiting") << Status::Waiting << QByteArray("等待播放");
        QTest::newRow("playing") << Status::Playing << QByteArray("正在播放");
        QTest::newRow("done") << Status::Done << QByteArray("成功完成");
        QTest::newRow("user stopped") << Status::UserStopped << QByteArray("用户终止播放");
        QTest::newRow("failed") << Status::Failed << QByteArray("播放失败");
        QTest::newRow("missed") << Status::Missed << QByteArray("错过播放");
    }
    void statuses() {
        QFETCH(Status, status);
        QFETCH(QByteArray, utf8);
        QCOMPARE(StatusText(status).toUtf8(), utf8);
        QCOMPARE(StatusFromText(QString::fromUtf8(utf8)), status);
        // A leading blank is not trimmed away: the text then is no status at all, and
        // StatusFromText reports it as Unknown rather than guessing.
        QCOMPARE(StatusFromText(QLatin1Char(' ') + QString::fromUtf8(utf8)), Status::Unknown);
    }

    void unknownKindAndStatus() {
        QVERIFY(!KindFromText(QString()));
        QVERIFY(!KindFromText(QStringLiteral("每年定时播放")));
        QCOMPARE(StatusFromText(QString()), Status::Unknown);
        QCOMPARE(StatusFromText(QStringLiteral("已暂停")), Status::Unknown); // shown, not stored
        // Unknown has no stored form, so writing it yields an empty text.
        QVERIFY(StatusText(Status::Unknown).isEmpty());
        QCOMPARE(UnlimitedText().toUtf8(), QByteArray("无限制"));
    }

    // A stored play date read for the plan's kind: the day it matches and a day it does not,
    // and the text the program writes for what was read (empty: the plan has no day).
    void playDates_data() {
        QTest::addColumn<PlanKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("matches");
        QTest::addColumn<QDate>("notMatches");
        QTest::addColumn<QString>("written");
        // Jan 1 2026 falls on a Thursday, so these are Monday the 5th, Tuesday the 6th, Wednesday
        // the 7th and Sunday the 11th. The week rows depend on those weekdays, and the month rows
        // use day 5.
        const QDate mon(2026, 1, 5), tue(2026, 1, 6), wed(2026, 1, 7), sun(2026, 1, 11);
        QTest::newRow("once") << PlanKind::Once << "2026-01-05" << mon << tue << "2026-01-05";
        // An invalid QDate in the matches column means no day is expected to match. A Once date
        // must be the zero-padded yyyy-MM-dd form, so the unpadded text leaves the plan with no
        // day.
        QTest::newRow("once: no leading zeros")
            << PlanKind::Once << "2026-1-5" << QDate() << mon << "";
        QTest::newRow("once: trailing blank")
            << PlanKind::Once << "2026-01-05 " << QDate() << mon << "";
        // February 2026 has 28 days, so Feb 30 would roll over to Mar 2 if the text were read
        // leniently. The row checks that Mar 2 is not matched, so no rollover happens.
        QTest::newRow("once: not a day")
            << PlanKind::Once << "2026-02-30" << QDate() << QDate(2026, 3, 2) << "";
        QTest::newRow("day") << PlanKind::Day << "每天" << sun << QDate() << "每天";
        // A Day plan matches every day whatever its text, even an empty one, and is always written
        // back as 每天. Its notMatches column is left invalid because no day fails.
        QTest::newRow("day: any text") << PlanKind::Day << "" << mon << QDate() << "每天";
        QTest::newRow("week") << PlanKind::Week << "周一、三" << wed << tue << "周一、三";
        QTest::newRow("week: edited order")
            << PlanKind::Week << "周三、一" << mon << sun << "周一、三";
        QTest::newRow("week: sunday") << PlanKind::Week << "周日" << sun << mon << "周日";
        QTest::newRow("week: characters anywhere")
            << PlanKind::Week << "一和日" << sun << wed << "周一、日";
        QTest::newRow("week: none") << PlanKind::Week << "周" << QDate() << mon << "";
        QTest::newRow("month") << PlanKind::Month << "每月 5 号" << mon << tue << "每月 5 号";
        QTest::newRow("month: no blanks")
            << PlanKind::Month << "每月5号" << mon << tue << "每月 5 号";
        QTest::newRow("month: 31") << PlanKind::Month << "每月 31 号" << QDate(2026, 1, 31)
                                   << QDate(2026, 1, 30) << "每月 31 号";
        QTest::newRow("month: leading zero")
            << PlanKind::Month << "每月 05 号" << QDate() << mon << "";
        QTest::newRow("month: 32") << PlanKind::Month << "每月 32 号" << QDate() << mon << "";
        QTest::newRow("month: 0") << PlanKind::Month << "每月 0 号" << QDate() << mon << "";
        QTest::newRow("month: no end marker")
            << PlanKind::Month << "每月 5" << QDate() << mon << "";
        QTest::newRow("month: end before start")
            << PlanKind::Month << "号 每月 5" << QDate() << mon << "";
        QTest::newRow("month: sign") << PlanKind::Month << "每月 +5 号" << QDate() << mon << "";
    }
    void playDates() {
        QFETCH(PlanKind, kind);
        QFETCH(QString, text);
        QFETCH(QDate, matches);
        QFETCH(QDate, notMatches);
        QFETCH(QString, written);
        Plan plan;
        plan.kind = kind;
        // The kind is set first because the same text is read differently depending on the plan's
        // kind.
        ReadPlayDate(text, &plan);
        if (matches.isValid())
            QVERIFY(MatchesPlayDate(plan, matches));
        if (notMatches.isValid())
            QVERIFY(!MatchesPlayDate(plan, notMatches));
        QCOMPARE(PlayDateText(plan), written);
        // What is written reads back to the same plan.
        Plan again;
        again.kind = kind;
        ReadPlayDate(PlayDateText(plan), &again);
        // The round trip holds for rejected texts too: the empty text written for a plan with no
        // day reads back to an equal plan.
        QCOMPARE(again, plan);
    }

    void weekdays_data() {
        QTest::addColumn<QList<bool>>("days");
        QTest::addColumn<QString>("expected");
        // Each list holds seven flags, Monday at index 0 through Sunday at index 6; the integer
        // literals convert to bool.
        QTest::newRow("mon wed fri") << QList<bool>{1, 0, 1, 0, 1, 0, 0} << "周一、三、五";
        QTest::newRow("sunday") << QList<bool>{0, 0, 0, 0, 0, 0, 1} << "周日";
        QTest::newRow("all") << QList<bool>{1, 1, 1, 1, 1, 1, 1} << "周一、二、三、四、五、六、日";
        QTest::newRow("none") << QList<bool>{0, 0, 0, 0, 0, 0, 0} << "";
    }
    void weekdays() {
        QFETCH(QList<bool>, days);
        QFETCH(QString, expected);
        std::array<bool, 7> a{};
        // The flags are copied into the fixed array WeekdaysOf takes, so index i becomes weekday i
        // + 1.
        for (int i = 0; i < 7; ++i)
            a[i] = days[i];
        const WeekdaySet set = WeekdaysOf(a);
        QCOMPARE(WeekdaysText(set), expected);
        // Reading the written text must give back the same set, including the empty text for no
        // days.
        QCOMPARE(WeekdaysFromText(expected), set);
    }

    void weekdayChars() {
        // Qt counts Monday as 1; no weekday character occurs in "周" or "、".
        const QString all = QStringLiteral("一二三四五六日");
        for (int d = 1; d <= 7; ++d) {
            QCOMPARE(WeekdayChar(d), all.mid(d - 1, 1));
            QVERIFY(!QStringLiteral("周、").contains(WeekdayChar(d)));
        }
        // Day numbers outside 1..7 have no character, so WeekdayChar returns an empty string for
        // them.
        QVERIFY(WeekdayChar(0).isEmpty());
        QVERIFY(WeekdayChar(8).isEmpty());
        QCOMPARE(WeekdaysFromText(QStringLiteral("周三、一")), WeekdaySet(kMonday | kWednesday));
        QCOMPARE(WeekdaysFromText(QStringLiteral("星期天")), WeekdaySet(0)); // only 日 is Sunday
        QCOMPARE(WeekdaysFromText(QStringLiteral("日")), kSunday);
    }

    void monthDays() {
        QCOMPARE(MonthDayText(5), QStringLiteral("每月 5 号"));
        QCOMPARE(MonthDayText(31), QStringLiteral("每月 31 号"));
        for (int day = 1; day <= 31; ++day)
            QCOMPARE(MonthDayFromText(MonthDayText(day)), day);
        QCOMPARE(MonthDayFromText(QStringLiteral("每月  12  号")), 12);
        // MonthDayFromText returns 0 when no number sits between the markers, while runs of blanks
        // around a number are accepted.
        QCOMPARE(MonthDayFromText(QStringLiteral("每月号")), 0);
    }

    void times_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("time");
        QTest::newRow("morning") << "07:05:00" << QTime(7, 5, 0);
        QTest::newRow("midnight") << "00:00:00" << QTime(0, 0, 0);
        QTest::newRow("last second") << "23:59:59" << QTime(23, 59, 59);
        // Only the full HH:mm:ss form with two-digit fields in range is a time. Every other text,
        // including a one-digit hour, 24:00:00, a trailing blank or an empty string, reads as an
        // invalid QTime.
        QTest::newRow("one-digit hour") << "7:05:00" << QTime();
        QTest::newRow("24 o'clock") << "24:00:00" << QTime();
        QTest::newRow("minute 60") << "07:60:00" << QTime();
        QTest::newRow("second 60") << "07:05:60" << QTime();
        QTest::newRow("no seconds") << "07:05" << QTime();
        QTest::newRow("trailing blank") << "07:05:00 " << QTime();
        QTest::newRow("dots") << "07.05.00" << QTime();
        QTest::newRow("sign") << "+7:05:00" << QTime();
        QTest::newRow("empty") << "" << QTime();
    }
    void times() {
        QFETCH(QString, text);
        QFETCH(QTime, time);
        const QTime read = TimeFromText(text);
        QCOMPARE(read.isValid(), time.isValid());
        if (!time.isValid()) {
            // An invalid time has no second of the day, -1, and writes as an empty text.
            QCOMPARE(SecondOfDay(read), -1);
            QVERIFY(TimeText(read).isEmpty());
            return;
        }
        QCOMPARE(read, time);
        // SecondOfDay counts from midnight: for 07:05:00 it is 7 × 3600 + 5 × 60 + 0 = 25500.
        QCOMPARE(SecondOfDay(read), time.hour() * 3600 + time.minute() * 60 + time.second());
        // A valid time is written back exactly as the text it was read from.
        QCOMPARE(TimeText(read), text);
    }

    void datesAndStamps() {
        QCOMPARE(DateFromText(QStringLiteral("2024-02-29")), QDate(2024, 2, 29));
        // 2024 is a leap year and 2023 is not, so only the first Feb 29 is a date. The unlimited
        // marker is never read as a date.
        QVERIFY(!DateFromText(QStringLiteral("2023-02-29")).isValid());
        QVERIFY(!DateFromText(QStringLiteral("无限制")).isValid());
        QCOMPARE(DateText(QDate(2024, 5, 1)), QStringLiteral("2024-05-01"));
        QVERIFY(DateText(QDate()).isEmpty());
        const QDateTime stamp(QDate(2024, 5, 1), QTime(8, 5, 1));
        QCOMPARE(StampText(stamp), QStringLiteral("2024-05-01 08:05:01"));
        // A stamp is a date and a time joined by one blank, and it reads back to the same
        // QDateTime.
        QCOMPARE(StampFromText(StampText(stamp)), stamp);
    }

    // The limit dates of a recurring plan as stored: the days they let through, the range cell
    // and the texts written back. A bad date lets no day through.
    void limits_data() {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QList<QDate>>("passes");
        QTest::addColumn<QList<QDate>>("fails");
        QTest::addColumn<QString>("range");
        const QDate first(2024, 5, 1), last(2024, 6, 30);
        // The far-apart dates check that an unlimited plan lets through days well outside any
        // plausible range.
        const QList<QDate> anyDay{QDate(1999, 1, 1), first, QDate(2100, 12, 31)};
        QTest::newRow("unlimited") << "无限制"
                                   << "无限制" << anyDay << QList<QDate>{} << "无限制";
        QTest::newRow("two dates")
            << "2024-05-01"
            << "2024-06-30" << QList<QDate>{first, QDate(2024, 6, 1), last}
            << QList<QDate>{first.addDays(-1), last.addDays(1)} << "2024-05-01~2024-06-30";
        // Only the begin text tells whether the plan is limited.
        QTest::newRow("begin unlimited") << "无限制"
                                         << "2024-06-30" << anyDay << QList<QDate>{} << "无限制";
        QTest::newRow("bad end date") << "2024-05-01"
                                      << "2024-06-31" << QList<QDate>{}
                                      << QList<QDate>{first, QDate(2024, 6, 1)} << QString();
        QTest::newRow("bad begin date")
            << "2024-5-1"
            << "2024-06-30" << QList<QDate>{} << QList<QDate>{first, last} << QString();
        QTest::newRow("end unlimited")
            << "2024-05-01"
            << "无限制" << QList<QDate>{} << QList<QDate>{first, last} << QString();
        QTest::newRow("end before begin") << "2024-06-30"
                                          << "2024-05-01" << QList<QDate>{}
                                          << QList<QDate>{first, last} << "2024-06-30~2024-05-01";
    }
    void limits() {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QList<QDate>, passes);
        QFETCH(QList<QDate>, fails);
        QFETCH(QString, range);
        Plan plan;
        // The limits are read into a Day plan, the recurring kind whose play date matches every
        // day.
        plan.kind = PlanKind::Day;
        ReadLimits(begin, end, &plan);
        for (const QDate& day : passes)
            QVERIFY2(PassesLimit(plan, day), qPrintable(day.toString(Qt::ISODate)));
        for (const QDate& day : fails)
            QVERIFY2(!PassesLimit(plan, day), qPrintable(day.toString(Qt::ISODate)));
        if (!range.isNull()) // not the shown text of a row with a bad date
            QCOMPARE(LimitRangeText(plan), range);
        // For an unlimited plan, both limit texts are written as the unlimited marker even when
        // the end text was a date, as in the begin-unlimited row.
        if (plan.unlimited) {
            QCOMPARE(LimitBeginText(plan), UnlimitedText());
            QCOMPARE(LimitEndText(plan), UnlimitedText());
        } else if (plan.limitBegin.isValid() && plan.limitEnd.isValid()) {
            QCOMPARE(LimitBeginText(plan), begin);
            QCOMPARE(LimitEndText(plan), end);
        }
    }

    // A row as the program stores it reads into a plan whose fields are the same nine texts.
    void storedRowRoundTrip_data() {
        QTest::addColumn<QStringList>("row");
        QTest::newRow("once") << storedRow(PlanKind::Once, QStringLiteral("2024-05-01"));
        QTest::newRow("day") << storedRow(PlanKind::Day, QStringLiteral("每天"));
        QTest::newRow("week") << storedRow(PlanKind::Week, QStringLiteral("周一、三、五"));
        QTest::newRow("month") << storedRow(PlanKind::Month, QStringLiteral("每月 31 号"));
        // This row changes the status, uses a name with quotes and a tab, and replaces the
        // unlimited markers with a date range, so each kind of field is checked beyond the
        // defaults.
        QStringList limited = storedRow(PlanKind::Week, QStringLiteral("周日"));
        limited[2] = QStringLiteral("已禁用");
        limited[3] = QStringLiteral("School's \"Out\"\t");
        limited[8] = QStringLiteral("2024-05-01");
        limited[9] = QStringLiteral("2024-05-31");
        QTest::newRow("limited, disabled, odd name") << limited;
        QStringList played = storedRow(PlanKind::Once, QStringLiteral("2024-05-01"));
        played[2] = QStringLiteral("用户终止播放");
        // The begin time lies after the end time and the music path is empty. Both must still
        // round-trip as stored.
        played[5] = QStringLiteral("23:59:59");
        played[6] = QStringLiteral("00:00:00");
        played[7] = QString();
        QTest::newRow("once stopped, no music") << played;
    }
    void storedRowRoundTrip() {
        QFETCH(QStringList, row);
        Plan plan;
        QVERIFY(PlanFromFields(row, &plan));
        QCOMPARE(plan.id, qint64(3));
        QCOMPARE(plan.kind, *KindFromText(row[1]));
        QCOMPARE(plan.status, StatusFromText(row[2]));
        QCOMPARE(plan.name, row[3]);
        QCOMPARE(plan.music, row[7]);
        QVERIFY(plan.begin.isValid() && plan.end.isValid());
        // PlanFields writes the nine texts after the ID, so it is compared with the row minus its
        // first field.
        QCOMPARE(PlanFields(plan), row.mid(1));
    }

    void unknownKindRow() {
        QStringList row = storedRow(PlanKind::Week, QStringLiteral("周二"));
        row[1] = QStringLiteral("每年定时播放");
        Plan plan;
        // An unknown kind makes PlanFromFields fail, but the other fields are still filled in.
        QVERIFY(!PlanFromFields(row, &plan));
        QCOMPARE(plan.name, QStringLiteral("Bell")); // the rest is read all the same
        // A row one field short is rejected as well.
        QVERIFY(!PlanFromFields(row.mid(0, 9), &plan));
    }

    void holidayFields() {
        // Holiday fields come in the order ID, status, name, begin date and end date.
        const Holiday h = HolidayFromFields({QStringLiteral("4"), QStringLiteral("已禁用"),
                                             QStringLiteral("国庆"), QStringLiteral("2024-10-01"),
                                             QStringLiteral("2024-10-07")});
        QCOMPARE(h.id, qint64(4));
        QCOMPARE(h.status, Status::Disabled);
        QCOMPARE(h.name, QStringLiteral("国庆"));
        QCOMPARE(h.begin, QDate(2024, 10, 1));
        QCOMPARE(h.end, QDate(2024, 10, 7));
        const Holiday bad =
            HolidayFromFields({QStringLiteral("5"), QStringLiteral("启用"), QStringLiteral("x"),
                               QStringLiteral("2024-10-1"), QStringLiteral("")});
        QCOMPARE(bad.status, Status::Unknown);
        QVERIFY(!bad.begin.isValid() && !bad.end.isValid());
        // A row holding only an ID leaves the holiday wholly at its defaults, the ID included.
        QCOMPARE(HolidayFromFields({QStringLiteral("6")}), Holiday{});
    }
};

// The tests need an event loop only, not a GUI, so the generated main creates a core application
// and runs every private slot.
QTEST_GUILESS_MAIN(TestStoredText)
#include "tst_StoredText.moc"
