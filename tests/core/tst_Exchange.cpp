// Import of a calendar file (.ics) and of the CSV file, export to CSV, and the one transaction
// an import is written in.

#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "TestReporter.h"
#include "TimeZone.h"
#include "core/exchange/CalendarFile.h"
#include "core/exchange/CsvExchange.h"
#include "core/exchange/CsvText.h"
#include "core/exchange/ImportFile.h"
#include "core/exchange/ImportWrite.h"
#include "core/model/DayRuleEditing.h"
#include "core/model/PlanEditing.h"
#include "core/model/PlanStore.h"
#include "core/storage/CalendarSchema.h"

#include <QFile>

namespace {

// Wraps the given VEVENT text in a VCALENDAR envelope with CRLF line ends; each event must end
// with CRLF so that END:VCALENDAR starts its own line.
QByteArray calendar(const QByteArray& events) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//school//test//ZH\r\n" + events +
           "END:VCALENDAR\r\n";
}

// Builds one all-day VEVENT with a DATE-valued start; endExclusive is copied as DTEND unchanged,
// so it names the day after the last one.
QByteArray allDay(const char* first, const char* endExclusive, const char* summary) {
    QByteArray e = QByteArray("BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:") + first + "\r\n";
    // An empty endExclusive has '\0' as its first char, so DTEND is left out; the "rest and
    // working days" row uses this to give 20260927 a single day with no end.
    if (*endExclusive)
        e += QByteArray("DTEND;VALUE=DATE:") + endExclusive + "\r\n";
    return e + "SUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

// "kind|name|begin|end[|weekday]" per proposed row, in order; the weekday for make-up days.
QStringList described(const QList<ImportRow>& rows) {
    // Each row becomes one line. Comparing a QStringList shows in a failure which row differs and
    // in what.
    QStringList out;
    for (const ImportRow& r : rows) {
        QString text = ImportKindText(r.kind) + QLatin1Char('|') + r.name + QLatin1Char('|') +
                       DateText(r.begin) + QLatin1Char('|') + DateText(r.end);
        // Only make-up rows carry the weekday, so other kinds can hold any weekday value without
        // breaking a comparison.
        if (r.kind == ImportKind::MakeUpWorkday)
            text += QLatin1Char('|') + WeekdayText(r.weekday);
        // The 已存在 mark comes last, after the weekday, as the second-import expectations spell it.
        if (r.exists)
            text += QStringLiteral("|已存在");
        out << text;
    }
    return out;
}

// Returns an empty string when the open fails or the write is short, so callers can
// QVERIFY(!path.isEmpty()); on success it returns the path, so the call can be used inline.
QString writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return {};
    return path;
}

// On a load failure it only warns and returns what rows holds, so the later QCOMPARE reports the
// difference.
StoredRows stored() {
    StoredRows rows;
    QString error;
    if (!LoadStoredRows(TestDb(), &rows, &error))
        qWarning("%s", qPrintable(error));
    return rows;
}

// The table name is put into the SQL with arg(), and the single count(*) field is read as text and
// converted to int.
int tableRows(const char* table) {
    return QueryTable(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
        .FieldAsString(0)
        .toInt();
}

} // namespace

// m_report is built from m_reportClock and m_quiet. Members are initialised in declaration order,
// so it must stay declared below both.
class TestExchange : public QObject {
    Q_OBJECT

    // What the services report: to standard error, as a command's would.
    SystemClock m_reportClock;
    StderrPrompter m_quiet;
    TestReporter m_report{m_reportClock, m_quiet};

private slots:
    // Every expected date below is a Shanghai date; the "utc" and "tzid" rows convert to this
    // zone.
    void initTestCase() { UseTimeZone("Asia/Shanghai"); }

    // Worked example for "rest and working days": 20261001 with DTEND 20261004 gives 10-01..10-03
    // (Thu–Sat). The 周四 for 09-27 comes from 10-01, a Thursday. The 周五 for 10-10 comes from 10-02,
    // the nearest rest day that falls Monday to Friday. "元旦" has no 休/班 marker, so it becomes 不导入.
    // The markers 休, 班 and （班） are stripped from the names.
    void calendarRows_data() {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<QStringList>("rows");
        // A rest period of several days (DTEND exclusive), its make-up working days with the
        // weekday of the nearest rest day Monday to Friday, and an event with no marker.
        QTest::newRow("rest and working days")
            << allDay("20261001", "20261004", "国庆节 休") + allDay("20260927", "", "国庆节 班") +
                   allDay("20261010", "20261011", "国庆节（班）") +
                   allDay("20260101", "20260102", "元旦")
            << QStringList{"节假日|国庆节|2026-10-01|2026-10-03",
                           "调休上班|国庆节 2026-09-27|2026-09-27|2026-09-27|周四",
                           "调休上班|国庆节 2026-10-10|2026-10-10|2026-10-10|周五",
                           "不导入|元旦|2026-01-01|2026-01-01"};
        // One event per rest day, as many published files have it: one period.
        QTest::newRow("days of one name merge") << allDay("20260216", "20260217", "春节(休)") +
                                                       allDay("20260215", "20260216", "春节(休)") +
                                                       allDay("20260217", "20260218", "春节(休)")
                                                << QStringList{"节假日|春节|2026-02-15|2026-02-17"};
        // A working day without a rest day of the file in the week: Monday. Two days in one
        // event: a rule each.
        QTest::newRow("working days alone")
            << allDay("20260228", "20260302", "补班")
            << QStringList{"调休上班|调休上班 2026-02-28|2026-02-28|2026-02-28|周一",
                           "调休上班|调休上班 2026-03-01|2026-03-01|2026-03-01|周一"};
        // 16:00 UTC on 30 September is 1 October in Shanghai; an end at midnight is exclusive.
        QTest::newRow("utc") << QByteArray(
                                    "BEGIN:VEVENT\r\nDTSTART:20260930T160000Z\r\n"
                                    "DTEND:20261002T160000Z\r\nSUMMARY:国庆 休\r\nEND:VEVENT\r\n")
                             << QStringList{"节假日|国庆|2026-10-01|2026-10-02"};
        // 12:00 in New York on 09-30 (UTC-4 in summer time) is 16:00 UTC, so 00:00 on 10-01 in
        // Shanghai. The end, 13:00 on 10-01, is 01:00 on 10-02. That end is not midnight, so 10-02
        // is included.
        QTest::newRow("tzid")
            << QByteArray("BEGIN:VEVENT\r\nDTSTART;TZID=America/New_York:20260930T120000\r\n"
                          "DTEND;TZID=America/New_York:20261001T130000\r\nSUMMARY:国庆 休\r\n"
                          "END:VEVENT\r\n")
            << QStringList{"节假日|国庆|2026-10-01|2026-10-02"};
        // P5D from 05-01 covers 05-01..05-05, the same period as a DTEND of 20260506.
        QTest::newRow("duration")
            << QByteArray("BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20260501\r\nDURATION:P5D\r\n"
                          "SUMMARY:劳动节 休\r\nEND:VEVENT\r\n")
            << QStringList{"节假日|劳动节|2026-05-01|2026-05-05"};
        // Lines that are no property, and an event without a start: the rest is imported.
        QTest::newRow("junk lines")
            << QByteArray("this is not a line of a calendar\r\n:::\r\n") +
                   allDay("20260501", "20260506", "劳动节 休") +
                   "BEGIN:VEVENT\r\nSUMMARY:无日期 休\r\nEND:VEVENT\r\n" +
                   "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20260509\r\n\x01garbage\r\n"
                   "SUMMARY:劳动节 班\r\nEND:VEVENT\r\n"
            << QStringList{"节假日|劳动节|2026-05-01|2026-05-05",
                           "调休上班|劳动节 2026-05-09|2026-05-09|2026-05-09|周二"};
    }
    // The "junk lines" row shows that a control-character line inside an event does not drop the
    // event. Its 05-09 (a Saturday) takes 周二 from 05-05, the last weekday of the 05-01..05-05 rest
    // period.
    void calendarRows() {
        QFETCH(QByteArray, events);
        QFETCH(QStringList, rows);
        const ImportProposal p = ProposeCalendarRows(ReadCalendarEvents(calendar(events)), {});
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(described(p.rows), rows);
    }

    void calendarNotesWhatItLeftOut() {
        const CalendarEvents read =
            ReadCalendarEvents(calendar(allDay("20260501", "20260502", "劳动节 休") +
                                        "BEGIN:VEVENT\r\nSUMMARY:无日期 休\r\nEND:VEVENT\r\n"));
        // The dateless event is dropped, and the drop shows up in notes rather than as an error.
        QCOMPARE(read.events.size(), 1);
        QCOMPARE(read.notes.size(), 1);
        QVERIFY2(read.notes.first().contains(QStringLiteral("第9行")),
                 qPrintable(read.notes.first()));
    }

    // What is not a calendar is refused with a message, and nothing reaches the database.
    void notACalendar_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("text") << QByteArray("hello, world\r\n");
        // The explicit length 11 keeps the three trailing NUL bytes, which the const char*
        // constructor alone would cut off.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11);
        // A zero-byte file is refused like any other non-calendar.
        QTest::newRow("empty") << QByteArray();
        // A BEGIN/END structure of another kind is not accepted as a calendar.
        QTest::newRow("vcard") << QByteArray("BEGIN:VCARD\r\nFN:x\r\nEND:VCARD\r\n");
    }
    void notACalendar() {
        QFETCH(QByteArray, data);
        TempDataFolder folder;
        QVERIFY(OpenDatabase());
        const QString path = writeFile(folder.path() + QStringLiteral("/holidays.ics"), data);
        QVERIFY(!path.isEmpty());
        const ImportProposal p = ProposeImportFile(TestDb(), path);
        QVERIFY(!p.ok());
        QVERIFY2(p.error.contains(QStringLiteral("不是 iCalendar 日历文件")), qPrintable(p.error));
        QVERIFY(p.rows.isEmpty());
        // Writing the empty row list of a refused proposal succeeds and adds nothing.
        QVERIFY(WriteImportRows(TestDb(), m_report.reporter, p.rows, nullptr, Actor::LocalWindow())
                    .ok());
        QCOMPARE(tableRows("tb_Holiday"), 0);
        // rules starts as true, so the next check proves that DayRuleTablePresent wrote false
        // rather than leaving the value untouched.
        bool rules = true;
        QVERIFY(DayRuleTablePresent(TestDb(), &rules));
        QVERIFY(!rules); // not even the calendar's table
    }

    // The same file twice adds nothing the second time; a stored name of other dates makes the
    // new period take the year.
    void importingTwiceAddsNothingTwice() {
        TempDataFolder folder;
        QVERIFY(OpenDatabase());
        StoreHoliday(QStringLiteral("国庆节"), Status::Enabled, "2025-10-01", "2025-10-08");
        // DTEND 20261008 is exclusive, so the period ends on 10-07 (a Wednesday). That is why
        // 10-10 is proposed with 周三.
        const QString path = writeFile(folder.path() + QStringLiteral("/2026.ics"),
                                       calendar(allDay("20261001", "20261008", "国庆节 休") +
                                                allDay("20261010", "20261011", "国庆节 班")));
        ImportProposal first = ProposeImportFile(TestDb(), path);
        QVERIFY2(first.ok(), qPrintable(first.error));
        QCOMPARE(described(first.rows),
                 (QStringList{"节假日|国庆节 2026|2026-10-01|2026-10-07",
                              "调休上班|国庆节 2026-10-10|2026-10-10|2026-10-10|周三"}));
        first.rows[1].weekday = 5; // the operator's choice is what is written
        PlanLists lists{TestDb()};
        const ImportWritten written =
            WriteImportRows(TestDb(), m_report.reporter, first.rows, &lists, Actor::LocalWindow());
        QVERIFY2(written.ok(), qPrintable(written.error));
        // Two rows are added: one holiday and one rule. lists.holiday then also holds the 2025 row
        // stored above, which gives 2.
        QCOMPARE(written.added, 2);
        QCOMPARE(lists.holiday.RowCount(), 2);
        QCOMPARE(lists.rules.RowCount(), 1);
        // The stored weekday is the 5 set on the row, not the 3 (周三) the proposal gave.
        QCOMPARE(lists.rules.At(0).weekday, 5);
        QCOMPARE(lists.rules.At(0).status, Status::Enabled);

        // The names carry the year and the dates match, so both rows now carry the 已存在 mark. The
        // weekday shown is proposed again from the file, not read from the stored rule.
        const ImportProposal second = ProposeImportFile(TestDb(), path);
        QCOMPARE(described(second.rows),
                 (QStringList{"节假日|国庆节 2026|2026-10-01|2026-10-07|已存在",
                              "调休上班|国庆节 2026-10-10|2026-10-10|2026-10-10|周三|已存在"}));
        QCOMPARE(
            WriteImportRows(TestDb(), m_report.reporter, second.rows, &lists, Actor::LocalWindow())
                .added,
            0);
        // The tables keep the 2025 holiday plus the two imported rows and nothing more.
        QCOMPARE(tableRows("tb_Holiday"), 2);
        QCOMPARE(tableRows("tb_DayRule"), 1);

        // Each added row has its audit row, in the importer's name, with the row as stored.
        QList<AuditEntry> audit;
        // Only two entries come back with a limit of 10, so the StoreHoliday fixture row has no
        // audit entry. The rule's entry is listed first.
        QVERIFY(ListAudit(TestDb(), 10, &audit));
        QCOMPARE(audit.size(), 2);
        QCOMPARE(audit[0].action, QStringLiteral("导入规则"));
        QCOMPARE(audit[1].action, QStringLiteral("导入节假日"));
        for (const AuditEntry& entry : audit) {
            QCOMPARE(entry.user, QStringLiteral("本机窗口"));
            QVERIFY(entry.before.isEmpty());
        }
        // The rule's stored text carries its name with the date; the holiday's carries the 10-07
        // end date, one day before the file's DTEND.
        QVERIFY2(audit[0].after.contains(QStringLiteral("国庆节 2026-10-10")),
                 qPrintable(audit[0].after));
        QVERIFY2(audit[1].after.contains(QStringLiteral("2026-10-07")), qPrintable(audit[1].after));
    }

    void csvRecordsRoundTrip() {
        // The fields cover the cases CSV must quote or keep: a comma, inner quotes, an embedded
        // CRLF, an empty field, and leading and trailing blanks.
        const QStringList fields = {"a,b", "say \"hi\"", "two\r\nlines", "", " 空格 ", "普通"};
        // A BOM is placed before the first record, and "\n\r\n" ends "x" and then adds an empty
        // line.
        const QString text = QStringLiteral("\xFEFF") + CsvRecord(fields) + "\r\n" +
                             CsvRecord({"x"}) + "\n\r\n" + CsvRecord({"y", "z"});
        const QList<CsvRow> rows = ParseCsv(text);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].fields, fields);
        QCOMPARE(rows[1].line, 3);
        QCOMPARE(rows[1].fields, QStringList{"x"});
        QCOMPARE(rows[2].line, 5);
        QCOMPARE(rows[2].fields, (QStringList{"y", "z"}));
    }

    // Plans of every kind, holidays and both kinds of rule, with names a spreadsheet finds
    // awkward, come back as they were into an empty database.
    void csvRoundTrip() {
        // before and file are declared outside the block, so they outlive the first
        // TempDataFolder. The import then runs against the second folder's database.
        StoredRows before;
        QByteArray file;
        {
            TempDataFolder folder;
            QVERIFY(OpenDatabase());
            PlanLists lists{TestDb()};
            PlanEditing editing(lists, Actor::LocalWindow(), m_report.reporter);
            Plan once;
            once.kind = PlanKind::Once;
            // A name with a comma and double quotes, which export must quote and escape.
            once.name = QStringLiteral("开学典礼, \"第一天\"");
            once.playDate = QDate(2026, 9, 1);
            once.begin = QTime(8, 0);
            once.end = QTime(8, 30);
            once.music = QStringLiteral("/音乐/国歌,新.mp3");
            QVERIFY(editing.AddPlan(once).ok);
            Plan week = once;
            week.kind = PlanKind::Week;
            // A newline inside the name, which puts a line break inside a CSV field.
            week.name = QStringLiteral("第一节\n上课");
            week.weekdays = WeekdayBit(1) | WeekdayBit(3);
            week.unlimited = false;
            week.limitBegin = QDate(2026, 9, 1);
            week.limitEnd = QDate(2027, 1, 20);
            week.schedule = QStringLiteral("考试");
            QVERIFY(editing.AddPlan(week).ok);
            Plan day = once;
            day.kind = PlanKind::Day;
            day.name = QStringLiteral("眼保健操");
            QVERIFY(editing.AddPlan(day).ok);
            Plan month = once;
            month.kind = PlanKind::Month;
            month.name = QStringLiteral("眼保健操"); // the same name in another list
            month.monthDay = 31;
            QVERIFY(editing.AddPlan(month).ok);
            // Disabled after adding, so the status column is carried through the round trip too.
            QVERIFY(PlanStore::SetPlanStatus(TestDb(), lists.month.At(0).id, Status::Disabled));
            QVERIFY(editing
                        .AddHoliday({0, Status::Enabled, QStringLiteral("寒假,冬"),
                                     QDate(2027, 1, 21), QDate(2027, 2, 20)})
                        .ok);
            QVERIFY(editing.SetHolidayStatus(lists.holiday.At(0).id, Status::Disabled));
            DayRuleEditing rules(lists, Actor::LocalWindow(), m_report.reporter);
            // A make-up rule with weekday 5 and no schedule, next to a special-schedule rule with
            // weekday 1 and a schedule. This covers both rule kinds.
            QVERIFY(rules
                        .AddRule({0,
                                  Status::Enabled,
                                  QStringLiteral("补 \"周五\""),
                                  DayRuleKind::MakeUpWorkday,
                                  QDate(2026, 10, 10),
                                  QDate(2026, 10, 10),
                                  5,
                                  {}})
                        .ok);
            QVERIFY(rules
                        .AddRule({0, Status::Enabled, QStringLiteral("期末考试"),
                                  DayRuleKind::SpecialSchedule, QDate(2027, 1, 14),
                                  QDate(2027, 1, 16), 1, QStringLiteral("考试")})
                        .ok);
            before = stored();
            QCOMPARE(before.plans.size(), 4);
            const QString path = folder.path() + QStringLiteral("/out.csv");
            // An empty string means the export succeeded.
            QCOMPARE(ExportCsvFile(TestDb(), path), QString());
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            file = f.readAll();
        }
        // Export starts with a UTF-8 BOM followed by the caption row.
        QVERIFY(file.startsWith("\xEF\xBB\xBF"
                                "类别,状态,名称,计划类型"));

        TempDataFolder folder;
        QVERIFY(OpenDatabase());
        const QString path = writeFile(folder.path() + QStringLiteral("/in.csv"), file);
        const ImportProposal p = ProposeImportFile(TestDb(), path);
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(p.notes, QStringList());
        // 7 rows are 4 plans, 1 holiday and 2 rules, with no notes, so nothing was dropped.
        QCOMPARE(p.rows.size(), 7);
        const ImportWritten written =
            WriteImportRows(TestDb(), m_report.reporter, p.rows, nullptr, Actor::LocalWindow());
        QVERIFY2(written.ok(), qPrintable(written.error));
        QCOMPARE(written.added, 7);
        const StoredRows after = stored();
        // Ids are assigned anew in the second database, so they are zeroed before comparing. The
        // list is taken by value, so the stored snapshots stay unchanged.
        const auto withoutIds = [](auto list) {
            for (auto& row : list)
                row.id = 0;
            return list;
        };
        QCOMPARE(withoutIds(after.plans), withoutIds(before.plans));
        QCOMPARE(withoutIds(after.holidays), withoutIds(before.holidays));
        QCOMPARE(withoutIds(after.rules), withoutIds(before.rules));
        // Again: everything is there already.
        const ImportProposal again = ProposeImportFile(TestDb(), path);
        // A second proposal of the same file marks all 7 rows as already present.
        QCOMPARE(std::count_if(again.rows.begin(), again.rows.end(),
                               [](const ImportRow& r) { return r.exists; }),
                 7);
    }

    // A broken row is named by its line and not written; the other rows are.
    void csvBrokenRows() {
        TempDataFolder folder;
        QVERIFY(OpenDatabase());
        const QByteArray header = CsvRecord(CsvCaptions()).toUtf8() + "\r\n";
        // Pads a row with empty cells up to the caption count, so each test row sets only the
        // cells it needs.
        const auto row = [](QStringList cells) {
            while (cells.size() < CsvCaptions().size())
                cells << QString();
            return CsvRecord(cells).toUtf8() + "\r\n";
        };
        // Cell 0 is the kind, cell 2 the name, and cells 11 and 12 the begin and end dates.
        QStringList holiday{"节假日", "", "暑假", "", "",           "",          "",
                            "",       "", "",     "", "2026-07-10", "2026-08-31"};
        QStringList badDates = holiday;
        // The name is changed so this row cannot merge with the good one. The begin, 09-01, falls
        // after the end, 08-31.
        badDates[2] = QStringLiteral("倒过来");
        badDates[11] = QStringLiteral("2026-09-01");
        QStringList badKind = holiday;
        badKind[0] = QStringLiteral("别的");
        // Lines are the header (1), the good row (2), bad dates (3), bad kind (4), and a quote
        // that is never closed (5), which runs to the end of the file.
        const QByteArray data =
            header + row(holiday) + row(badDates) + row(badKind) + "节假日,,\"没有结束\n";
        const QString path = writeFile(folder.path() + QStringLiteral("/in.csv"), data);
        const ImportProposal p = ProposeImportFile(TestDb(), path);
        QVERIFY2(p.ok(), qPrintable(p.error));
        QCOMPARE(described(p.rows), QStringList{"节假日|暑假|2026-07-10|2026-08-31"});
        // Each broken row gives one note naming its line, and the good row is still proposed.
        QCOMPARE(p.notes.size(), 3);
        QVERIFY2(p.notes[0].startsWith(QStringLiteral("第3行: 提示: 【结束日期】不能小于")),
                 qPrintable(p.notes[0]));
        QVERIFY2(p.notes[1].startsWith(QStringLiteral("第4行: 类别无效: 别的")),
                 qPrintable(p.notes[1]));
        QVERIFY2(p.notes[2].startsWith(QStringLiteral("第5行: 引号没有结束")),
                 qPrintable(p.notes[2]));
        QCOMPARE(WriteImportRows(TestDb(), m_report.reporter, p.rows, nullptr, Actor::LocalWindow())
                     .added,
                 1);
        QCOMPARE(tableRows("tb_Holiday"), 1);

        // A file whose header is not the captions is refused as a whole, unlike broken rows, which
        // only give notes.
        const QString other =
            writeFile(folder.path() + QStringLiteral("/other.csv"), "a,b\r\n1,2\r\n");
        QVERIFY(!ProposeImportFile(TestDb(), other).ok());
    }

    // A failed statement takes back every row of the import.
    void failureWritesNothing() {
        TempDataFolder folder;
        QVERIFY(OpenDatabase());
        // The trigger aborts only the insert of '坏', the second row, after '好' has already been
        // inserted.
        QVERIFY(ExecuteSQL(QStringLiteral(
            "create trigger refuse before insert on tb_Holiday when new.HolidayName = '坏' "
            "begin select raise(abort, 'refused'); end")));
        QList<ImportRow> rows;
        for (const char* name : {"好", "坏"}) {
            ImportRow r;
            r.kind = ImportKind::Holiday;
            r.name = QString::fromUtf8(name);
            r.begin = r.end = QDate(2026, 5, 1);
            rows << r;
        }
        const ImportWritten written =
            WriteImportRows(TestDb(), m_report.reporter, rows, nullptr, Actor::LocalWindow());
        QVERIFY(!written.ok());
        // added is 0, and the table is empty even though '好' was inserted first, so the whole
        // import was rolled back.
        QCOMPARE(written.added, 0);
        QCOMPARE(tableRows("tb_Holiday"), 0);
        // No transaction is left open after the failure, so later statements do not run inside it.
        QVERIFY(!TransactionOpen());
    }
};

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_Exchange.moc"
