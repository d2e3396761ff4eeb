// The lists' column layouts and the texts their cells show for typed rows.

#include "TestDatabase.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"

#include <QTest>

namespace {

// Builds a weekly plan whose date limit is on (unlimited is false), used as the base row in
// several tests below; its id 7 is what RowOfId finds, and its two WeekdayBit flags come out as
// the weekday cell.
Plan limitedPlan() {
    Plan p;
    p.id = 7;
    p.kind = PlanKind::Week;
    p.status = Status::Enabled;
    p.name = QStringLiteral("Bell");
    p.weekdays = WeekdayBit(1) | WeekdayBit(5);
    p.begin = QTime(8, 0);
    p.end = QTime(8, 5);
    p.music = QStringLiteral("/music/a b.mp3");
    p.unlimited = false;
    p.limitBegin = QDate(2024, 5, 1);
    p.limitEnd = QDate(2024, 6, 30);
    return p;
}

// Reads each column from 0 up to ColumnCount for one row, so a whole row can be checked against a
// single QStringList in one comparison.
QStringList cells(const TVirtualTreeAdapter& list, int row) {
    QStringList out;
    for (int c = 0; c < list.ColumnCount(); ++c)
        out << list.GetCell(c, row);
    return out;
}

} // namespace

class TestPlanData : public QObject {
    Q_OBJECT
private slots:
    // The header texts are compared exactly, so the trailing space in the limit-end header must
    // stay; it is column 10 of the plan table but column 11 of the log, which has an extra stamp
    // column at 2.
    void columnLayouts() {
        PlanTable plan;
        LogTable log;
        HolidayTable holiday;
        QueueTable queue;
        QCOMPARE(plan.ColumnCount(), 13);
        QCOMPARE(queue.ColumnCount(), 13);
        QCOMPARE(log.ColumnCount(), 13);
        QCOMPARE(holiday.ColumnCount(), 6);
        QCOMPARE(plan.Column(10).text, QStringLiteral("限制播放日期结束 "));
        QCOMPARE(log.Column(11).text, QStringLiteral("限制播放日期结束 "));
        QCOMPARE(log.Column(2).text, QStringLiteral("消息生成时间"));
        QCOMPARE(holiday.Column(3).text, QStringLiteral("节假日名称"));
        // Collects the texts of the plan columns whose visible flag is off, in column order, so
        // the comparison below checks their order as well.
        QStringList hidden;
        for (int i = 0; i < plan.ColumnCount(); ++i)
            if (!plan.Column(i).visible)
                hidden << plan.Column(i).text;
        QCOMPARE(hidden, (QStringList{QStringLiteral("ID"), QStringLiteral("计划类型"),
                                      QStringLiteral("限制播放日期开始"),
                                      QStringLiteral("限制播放日期结束 ")}));
        // A second layout replaces the first instead of appending to it.
        SetupPlanColumns(plan);
        // Still 13, not 26, after SetupPlanColumns runs a second time on the same table.
        QCOMPARE(plan.ColumnCount(), 13);
        // The playing queue keeps its order: its head is the oldest row.
        QVERIFY(plan.IsSort());
        QVERIFY(!queue.IsSort());
    }

    // A plan row shows its number, the stored texts of its fields and the limit range.
    void planCells() {
        PlanTable list;
        list.Assign({limitedPlan()});
        // Cell 0 is the row's number, 1 for the first row assigned, and cell 1 is the plan's id 7;
        // the range cell joins limitBegin and limitEnd with "~".
        QCOMPARE(cells(list, 0),
                 (QStringList{"1", "7", "每周定时播放", "已启用", "Bell", "周一、五", "08:00:00",
                              "08:05:00", "/music/a b.mp3", "2024-05-01", "2024-06-30",
                              "2024-05-01~2024-06-30", "常规"}));
        // RowOfId maps a plan id to its row: id 7 sits in row 0, and an id with no row gives -1.
        QCOMPARE(list.RowOfId(7), 0);
        QCOMPARE(list.RowOfId(8), -1);
        // Column 13 is one past the last of the 13 columns, so GetCell returns empty text.
        QVERIFY(list.GetCell(13, 0).isEmpty());
    }

    // A rule row shows what the rule does; a plan of another schedule shows its name, a
    // one-time plan none.
    void ruleAndScheduleCells() {
        DayRuleTable rules;
        // DayRule is filled positionally; its last text is empty for the make-up rule and "考试" for
        // the special one, and each row's last cell is built from the kind together with that
        // data.
        DayRule makeUp{3,
                       Status::Enabled,
                       "国庆调休",
                       DayRuleKind::MakeUpWorkday,
                       QDate(2026, 9, 27),
                       QDate(2026, 9, 27),
                       1,
                       {}};
        DayRule exam{4,
                     Status::Disabled,
                     "期末",
                     DayRuleKind::SpecialSchedule,
                     QDate(2027, 1, 11),
                     QDate(2027, 1, 13),
                     1,
                     "考试"};
        rules.Assign({makeUp, exam});
        // Rows are numbered from 1 in the order assigned: the first rule gets 1, the second 2.
        QCOMPARE(cells(rules, 0),
                 (QStringList{"1", "3", "已启用", "国庆调休", "调休上班", "2026-09-27",
                              "2026-09-27", "调休上班，按周一上课"}));
        QCOMPARE(cells(rules, 1), (QStringList{"2", "4", "已禁用", "期末", "特殊作息", "2027-01-11",
                                               "2027-01-13", "特殊作息：考试"}));
        // Both plans carry the same schedule text, but only the weekly one shows it; the one-time
        // plan's schedule cell must stay empty.
        Plan exams = limitedPlan();
        exams.schedule = "考试";
        Plan once = limitedPlan();
        once.kind = PlanKind::Once;
        once.schedule = "考试";
        PlanTable list;
        list.Assign({exams, once});
        QCOMPARE(list.GetCell(kPlanCellSchedule, 0), QStringLiteral("考试"));
        QVERIFY(list.GetCell(kPlanCellSchedule, 1).isEmpty());
    }

    // The cells of a stored row show its texts unchanged.
    void storedRowShownAsStored_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("once") << QStringList{"3",          "一次性定时播放", "等待播放", "升旗",
                                             "2024-05-01", "07:30:00",       "07:35:00", "/m/q.mp3",
                                             "无限制",     "无限制"};
        QTest::newRow("month") << QStringList{"4",          "每月定时播放", "已禁用",   "月会",
                                              "每月 31 号", "16:00:00",     "16:30:00", "/m/m.mp3",
                                              "2024-01-01", "2024-12-31"};
    }
    void storedRowShownAsStored() {
        QFETCH(QStringList, fields);
        Plan plan;
        // PlanFromFields must accept both stored rows; a false return fails the row before any
        // cell is read.
        QVERIFY(PlanFromFields(fields, &plan));
        PlanTable list;
        list.Assign({plan});
        // mid(1, 10) skips the row number in cell 0 and takes the ten cells that mirror the stored
        // fields, which must match them text for text.
        QCOMPARE(cells(list, 0).mid(1, 10), fields);
        // The range cell: "无限制", or the two dates joined by "~".
        QCOMPARE(list.GetCell(kPlanCellLimitRange, 0),
                 fields[8] == QStringLiteral("无限制") ? fields[8] : fields[8] + "~" + fields[9]);
    }

    // A queue row shows its plan; the log row puts its stamp before the plan's cells; a
    // holiday row shows its dates.
    void queueLogAndHolidayCells() {
        QueueTable queue;
        // The status is set to Playing before Append, so the queue's head, its only row, reports
        // Playing.
        QueueEntry entry{NewQueueEntryId(), limitedPlan(), QDate(2024, 5, 6)};
        entry.plan.status = Status::Playing;
        queue.Append(entry);
        QCOMPARE(queue.GetCell(kPlanCellStatus, 0), QStringLiteral("正在播放"));
        QCOMPARE(queue.GetCell(kPlanCellName, 0), QStringLiteral("Bell"));
        QCOMPARE(queue.RowOfEntry(entry.entryId), 0);
        // No entry here was given id 0, so the lookup finds no row and returns -1.
        QCOMPARE(queue.RowOfEntry(0), -1);
        QCOMPARE(queue.HeadStatus(), Status::Playing);

        LogTable log;
        // The log row shows the log's own id 12 rather than the plan's 7, then the stamp as
        // "yyyy-MM-dd HH:mm:ss", then the plan's cells from kind through the limit range.
        LogEntry row{12, QDateTime(QDate(2024, 5, 6), QTime(8, 5, 1)), limitedPlan()};
        row.plan.status = Status::Done;
        log.Assign({row});
        QCOMPARE(cells(log, 0),
                 (QStringList{"1", "12", "2024-05-06 08:05:01", "每周定时播放", "成功完成", "Bell",
                              "周一、五", "08:00:00", "08:05:00", "/music/a b.mp3", "2024-05-01",
                              "2024-06-30", "2024-05-01~2024-06-30"}));

        HolidayTable holidays;
        holidays.Assign({Holiday{5, Status::Disabled, QStringLiteral("国庆"), QDate(2024, 10, 1),
                                 QDate(2024, 10, 7)}});
        // A holiday row has six cells: number, id, status, name and its two dates.
        QCOMPARE(cells(holidays, 0),
                 (QStringList{"1", "5", "已禁用", "国庆", "2024-10-01", "2024-10-07"}));
    }

    void queueEntryIdsAreNeverGivenTwice() {
        const quint64 a = NewQueueEntryId(), b = NewQueueEntryId();
        // Only two calls are checked: both ids are nonzero and they differ.
        QVERIFY(a != 0 && b != 0);
        QVERIFY(a != b);
    }

    void listsByKind() {
        PlanLists lists{TestDb()};
        // ForKind must return the member itself; comparing addresses rules out a copy.
        QCOMPARE(&lists.ForKind(PlanKind::Once), &lists.once);
        QCOMPARE(&lists.ForKind(PlanKind::Day), &lists.day);
        QCOMPARE(&lists.ForKind(PlanKind::Week), &lists.week);
        QCOMPARE(&lists.ForKind(PlanKind::Month), &lists.month);
    }
};

QTEST_GUILESS_MAIN(TestPlanData)
#include "tst_uPlanData.moc"
