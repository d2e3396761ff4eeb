#include "FakeClock.h"
#include "FakePrompter.h"
#include "PlaybackFixture.h"
#include "TestDatabase.h"
#include "core/model/RunLog.h"

#include <QSignalSpy>

class TestRunLog : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataFolder> m_data;
    std::unique_ptr<FakePrompter> m_prompter;

    // A daily plan, unlimited unless limit dates are given.
    static Plan plan(const QString& name, const QDate& limitBegin = {},
                     const QDate& limitEnd = {}) {
        Plan p;
        p.id = 7;
        p.kind = PlanKind::Day;
        p.status = Status::Playing;
        p.name = name;
        p.begin = QTime(8, 0);
        p.end = QTime(8, 5);
        p.music = QStringLiteral("/music/a b.mp3");
        p.unlimited = !limitBegin.isValid();
        p.limitBegin = limitBegin;
        p.limitEnd = limitEnd;
        return p;
    }

private slots:
    void init() {
        m_data = std::make_unique<TempDataFolder>();
        QVERIFY(m_data->isValid());
        m_prompter = std::make_unique<FakePrompter>();
    }
    void cleanup() {
        m_prompter.reset();
        m_data.reset();
    }

    // The row is stored with the clock's stamp, the given status and the plan's cells; a quote
    // in the name goes in unchanged; the today view lists it in the 13-cell layout.
    void writeAndShowToday() {
        PlanLists lists{TestDb()};
        FakeClock clock(QDateTime(QDate(2024, 5, 1), QTime(8, 5, 1)));
        RunLog log(lists, clock, m_prompter->reporter);
        QVERIFY(log.WriteRunLog(
            plan(QStringLiteral("School's Out"), QDate(2024, 5, 1), QDate(2024, 5, 31)),
            Status::Done));
        QVERIFY(log.ShowRunLog(true));
        QCOMPARE(lists.log.RowCount(), 1);
        const QStringList expected = {QStringLiteral("1"),
                                      QStringLiteral("1"),
                                      QStringLiteral("2024-05-01 08:05:01"),
                                      QStringLiteral("每天定时播放"),
                                      QStringLiteral("成功完成"),
                                      QStringLiteral("School's Out"),
                                      QStringLiteral("每天"),
                                      QStringLiteral("08:00:00"),
                                      QStringLiteral("08:05:00"),
                                      QStringLiteral("/music/a b.mp3"),
                                      QStringLiteral("2024-05-01"),
                                      QStringLiteral("2024-05-31"),
                                      QStringLiteral("2024-05-01~2024-05-31")};
        for (int c = 0; c < expected.size(); ++c)
            QCOMPARE(lists.log.GetCell(c, 0), expected[c]);
        // The stored row reads back as the plan with its outcome.
        const LogEntry& row = lists.log.At(0);
        Plan logged = plan(QStringLiteral("School's Out"), QDate(2024, 5, 1), QDate(2024, 5, 31));
        logged.status = Status::Done;
        logged.id = 1; // tb_Log keeps no plan ID: the log row's own stands in
        QCOMPARE(row.plan, logged);
        QCOMPARE(row.created, QDateTime(QDate(2024, 5, 1), QTime(8, 5, 1)));
        QVERIFY(m_prompter->all().isEmpty());
    }

    // Today's view holds only today's rows, newest first (also the one logged at 23:59:59 of
    // yesterday is out); the all view holds every row; the caption follows with a signal.
    void todayAndAllViews() {
        PlanLists lists{TestDb()};
        FakeClock clock(QDateTime(QDate(2024, 4, 30), QTime(23, 59, 59)));
        RunLog log(lists, clock, m_prompter->reporter);
        QSignalSpy captions(&log, &RunLog::captionChanged);
        log.WriteRunLog(plan(QStringLiteral("yesterday")), Status::Done);
        clock.set(QDateTime(QDate(2024, 5, 1), QTime(7, 0, 0)));
        log.WriteRunLog(plan(QStringLiteral("early")), Status::UserStopped);
        clock.set(QDateTime(QDate(2024, 5, 1), QTime(9, 0, 0)));
        log.WriteRunLog(plan(QStringLiteral("late")), Status::Failed);

        QCOMPARE(log.caption(), kLogCaptionToday);
        log.Run(RunLog::Command::ShowAll);
        QCOMPARE(log.caption(), kLogCaptionAll);
        QCOMPARE(captions.size(), 1);
        QCOMPARE(captions.at(0).at(0).toString(), kLogCaptionAll);
        QCOMPARE(lists.log.RowCount(), 3);
        QCOMPARE(lists.log.GetCell(5, 2), QStringLiteral("yesterday"));

        log.Run(RunLog::Command::ShowToday);
        QCOMPARE(log.caption(), kLogCaptionToday);
        QCOMPARE(captions.size(), 2);
        QCOMPARE(lists.log.RowCount(), 2);
        QCOMPARE(lists.log.GetCell(5, 0), QStringLiteral("late"));
        QCOMPARE(lists.log.GetCell(4, 0), QStringLiteral("播放失败"));
        QCOMPARE(lists.log.GetCell(5, 1), QStringLiteral("early"));
        QCOMPARE(lists.log.GetCell(0, 1), QStringLiteral("2"));
    }

    // Deleting in the all view empties table and list and keeps the all caption.
    void deleteAllKeepsCaption() {
        PlanLists lists{TestDb()};
        FakeClock clock;
        RunLog log(lists, clock, m_prompter->reporter);
        log.WriteRunLog(plan(QStringLiteral("a")), Status::Done);
        log.Run(RunLog::Command::ShowAll);
        QCOMPARE(lists.log.RowCount(), 1);
        log.Run(RunLog::Command::DeleteAll);
        QCOMPARE(lists.log.RowCount(), 0);
        QCOMPARE(log.caption(), kLogCaptionAll);
        QVERIFY(LogEntries().isEmpty());
        QVERIFY(m_prompter->all().isEmpty());
    }

    // A failing query is shown once; the caption already names the new view and the list keeps
    // its rows. A failing insert is shown and gives false.
    void failuresAreShownAndListKept() {
        PlanLists lists{TestDb()};
        FakeClock clock;
        RunLog log(lists, clock, m_prompter->reporter);
        log.WriteRunLog(plan(QStringLiteral("a")), Status::Done);
        QVERIFY(log.ShowRunLog(true));
        QVERIFY(ExecuteSQL(QStringLiteral("drop table tb_Log")));

        QVERIFY(!log.ShowRunLog(false));
        QCOMPARE(m_prompter->errors.size(), 1);
        QVERIFY(m_prompter->errors.at(0).contains(QStringLiteral("tb_Log")));
        QCOMPARE(log.caption(), kLogCaptionAll);
        QCOMPARE(lists.log.RowCount(), 1);

        QVERIFY(!log.WriteRunLog(plan(QStringLiteral("b")), Status::Done));
        QCOMPARE(m_prompter->plains.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRunLog)
#include "tst_RunLog.moc"
