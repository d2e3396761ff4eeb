#include "core/model/uPlanData.h"
#include "core/model/uVirtualTreeHelper.h"

#include <QTest>

class TestPlanData : public QObject {
    Q_OBJECT
private slots:
    void textBetween_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("monthly") << "每月 12 号"
                                 << "每月"
                                 << "号"
                                 << " 12 ";
        QTest::newRow("first markers") << "aXbYcXdY"
                                       << "X"
                                       << "Y"
                                       << "b";
        QTest::newRow("adjacent") << "每月号"
                                  << "每月"
                                  << "号"
                                  << "";
        QTest::newRow("no start") << "12 号"
                                  << "每月"
                                  << "号"
                                  << "";
        QTest::newRow("no end") << "每月 12"
                                << "每月"
                                << "号"
                                << "";
        QTest::newRow("end only before start") << "号 每月 5"
                                               << "每月"
                                               << "号"
                                               << "";
    }
    void textBetween() {
        QFETCH(QString, text);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        QCOMPARE(TextBetween(text, start, end), expected);
    }

    void weekPlayDate_data() {
        QTest::addColumn<QList<bool>>("days");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mon wed fri") << QList<bool>{1, 0, 1, 0, 1, 0, 0} << "周一、三、五";
        QTest::newRow("sunday") << QList<bool>{0, 0, 0, 0, 0, 0, 1} << "周日";
        QTest::newRow("all") << QList<bool>{1, 1, 1, 1, 1, 1, 1} << "周一、二、三、四、五、六、日";
        QTest::newRow("none") << QList<bool>{0, 0, 0, 0, 0, 0, 0} << "";
    }
    void weekPlayDate() {
        QFETCH(QList<bool>, days);
        QFETCH(QString, expected);
        std::array<bool, 7> a{};
        for (int i = 0; i < 7; ++i)
            a[i] = days[i];
        QCOMPARE(BuildWeekPlayDate(a), expected);
    }

    void monthPlayDate() {
        QCOMPARE(BuildMonthPlayDate(5), QStringLiteral("每月 5 号"));
        QCOMPARE(BuildMonthPlayDate(31), QStringLiteral("每月 31 号"));
        QCOMPARE(ReadMonthDay(QStringLiteral("每月 12 号")), QStringLiteral("12"));
        QCOMPARE(ReadMonthDay(BuildMonthPlayDate(7)), QStringLiteral("7"));
    }

    void weekdayChars() {
        // Qt counts Monday as 1; no weekday character occurs in "周" or "、".
        const QString all = QStringLiteral("一二三四五六日");
        for (int d = 1; d <= 7; ++d) {
            QCOMPARE(WeekdayChar(d), all.mid(d - 1, 1));
            QVERIFY(!QStringLiteral("周、").contains(WeekdayChar(d)));
        }
        QVERIFY(WeekdayChar(0).isEmpty());
    }

    void limitRange_data() {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("expected");
        QTest::newRow("unlimited") << "无限制"
                                   << "无限制"
                                   << "无限制";
        QTest::newRow("dates") << "2024-05-01"
                               << "2024-06-30"
                               << "2024-05-01~2024-06-30";
        QTest::newRow("only begin tested") << "无限制"
                                           << "2024-06-30"
                                           << "无限制";
    }
    void limitRange() {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(QString, expected);
        QCOMPARE(LimitRangeCell(begin, end), expected);
    }

    void columnLayouts() {
        TVirtualTreeAdapter plan, log, holiday;
        SetupPlanColumns(plan);
        SetupLogColumns(log);
        SetupHolidayColumns(holiday);
        QCOMPARE(plan.ColumnCount(), 12);
        QCOMPARE(log.ColumnCount(), 13);
        QCOMPARE(holiday.ColumnCount(), 6);
        QCOMPARE(plan.Column(10).text, QStringLiteral("限制播放日期结束 "));
        QCOMPARE(log.Column(11).text, QStringLiteral("限制播放日期结束 "));
        QCOMPARE(log.Column(2).text, QStringLiteral("消息生成时间"));
        QCOMPARE(holiday.Column(3).text, QStringLiteral("节假日名称"));
        QStringList hidden;
        for (int i = 0; i < plan.ColumnCount(); ++i)
            if (!plan.Column(i).visible)
                hidden << plan.Column(i).text;
        QCOMPARE(hidden, (QStringList{QStringLiteral("ID"), QStringLiteral("计划类型"),
                                      QStringLiteral("限制播放日期开始"),
                                      QStringLiteral("限制播放日期结束 ")}));
        QCOMPARE(plan.Column(8).width, 270);
        QCOMPARE(log.Column(9).width, 100);
        // A second layout replaces the first instead of appending to it.
        SetupPlanColumns(plan);
        QCOMPARE(plan.ColumnCount(), 12);
    }

    void readPlanRow() {
        TVirtualTreeAdapter list;
        SetupPlanColumns(list);
        list.AddRow(1);
        PlanRow p{"7",        "每天定时播放", "已启用",         "Bell",   "每天",
                  "08:00:00", "08:05:00",     "/music/a b.mp3", "无限制", "无限制"};
        WritePlanRow(list, 0, p);
        list.SetCell(kPlanCellNo, 0, "1");
        QCOMPARE(ReadPlanRow(list, 0), p);
        QCOMPARE(ReadPlanRow(list, 1), PlanRow{});
        QCOMPARE(ReadPlanRow(list, -1), PlanRow{});
    }
};

QTEST_GUILESS_MAIN(TestPlanData)
#include "tst_uPlanData.moc"
