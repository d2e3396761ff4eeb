// `timingplaymusic --preview`: its lines and exit statuses, run as a process on a data folder
// of its own, without a display and while another program holds the folder.

#include "TestDatabase.h"
#include "core/PlaybackFixture.h"
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// exitCode stays -1, and out and err stay empty, when the program does not finish within 30 s or
// does not exit normally, so every check on the exit code then fails.
struct Result {
    int exitCode = -1;
    QString out, err;
};

// Starts the built program with --preview followed by args, pointing it at dataDir through
// TIMINGPLAY_DATA_DIR; a non-empty key is passed as TIMINGPLAY_DB_KEY, and an empty one inserts
// nothing.
Result runPreview(const QString& dataDir, const QStringList& args, const QString& key = QString()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TIMINGPLAY_DATA_DIR"), dataDir);
    // No display to be had: a window system would fail here.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Both the X11 and the Wayland variables go, so forcing xcb finds no display under either.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!key.isEmpty())
        env.insert(QStringLiteral("TIMINGPLAY_DB_KEY"), key);
    QProcess p;
    p.setProcessEnvironment(env);
    // The program is looked for one folder above the folder of the test binary.
    p.start(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../timingplaymusic"),
            QStringList{QStringLiteral("--preview")} + args);
    Result r;
    // waitForFinished returns false after 30000 ms; a crash gives a status other than NormalExit;
    // both return the untouched Result.
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    // Output is read only once the process has ended, and is decoded as UTF-8 because the expected
    // lines hold Chinese text.
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

class TestPreviewCommand : public QObject {
    Q_OBJECT

private slots:
    // A holiday, a missing file, a file that is no audio, a name with a tab, and a plan of
    // another day, on a day ahead; the folder is held by a "running program" all the while.
    void printsTheDay() {
        // Thirty days ahead keeps the one-time plans in the future, so they get a predicted start
        // instead of being shown as passed.
        const QDate day = QDate::currentDate().addDays(30);
        const QString dayText = day.toString(Qt::ISODate);
        TempDataFolder data;
        QVERIFY(data.isValid());
        // 4096 bytes of 'x' make a file that exists but holds no audio, which the expected output
        // marks "无法播放" rather than "文件缺失".
        const QString noAudio = QDir(data.path()).filePath(QStringLiteral("note.mp3"));
        QFile note(noAudio);
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write(QByteArray(4096, 'x'));
        note.close();
        StorePlan({PlanKind::Day, QStringLiteral("晨读"), QStringLiteral("每天"),
                   QStringLiteral("07:30:00"), QStringLiteral("07:40:00"),
                   QStringLiteral("/nowhere/a.mp3")});
        // The tab in the name comes out as a space ("校 庆"), which keeps each output line at seven
        // tab-separated columns.
        StorePlan({PlanKind::Once, QStringLiteral("校\t庆"), dayText, QStringLiteral("09:00:00"),
                   QStringLiteral("09:30:00"), noAudio});
        StorePlan({PlanKind::Once, QStringLiteral("升旗"), dayText, QStringLiteral("08:00:00"),
                   QStringLiteral("08:10:00"), QStringLiteral("/nowhere/flag.mp3")});
        // A plan of the next day must not be listed: the expected output has three lines, not
        // four.
        StorePlan({PlanKind::Once, QStringLiteral("明天"), day.addDays(1).toString(Qt::ISODate),
                   QStringLiteral("08:00:00"), QStringLiteral("08:10:00"),
                   QStringLiteral("/nowhere/b.mp3")});
        // The holiday runs from the day to six days later; only the daily plan shows "节假日停播(国庆)"
        // with "--:--:--", while the one-time plans of that day keep their start.
        StoreHoliday(QStringLiteral("国庆"), Status::Enabled, dayText,
                     day.addDays(6).toString(Qt::ISODate));
        // The databases are closed before the child process opens the same files.
        CloseAllDatabases();

        // The folder stays held during the run, yet preview must still exit 0 with nothing on
        // standard error.
        SingleInstance running(data.path());
        QVERIFY(running.tryStart());
        const Result r = runPreview(data.path(), {dayText});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        const QStringList expected = {
            "--:--:--\t07:30:00\t07:40:00\t每天定时播放\t晨读\t/nowhere/a.mp3\t节假日停播(国庆)",
            "08:00:00\t08:00:00\t08:10:00\t一次性定时播放\t升旗\t/nowhere/flag.mp3\t文件缺失",
            "09:00:00\t09:00:00\t09:30:00\t一次性定时播放\t校 庆\t" + noAudio + "\t无法播放",
        };
        // SkipEmptyParts drops the empty piece after the final newline. Plans were stored as
        // 07:30, 09:00, 08:00, but the lines come out ordered by begin time.
        QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    }

    // A day with rules: a first line says what the day is; a plan a rule holds back is marked
    // with the rule's name, a plan of the day's schedule plays, one of another schedule is not
    // listed. A day without rules has no such line (see printsTheDay).
    void printsTheDayRule() {
        TempDataFolder data;
        const QDate sunday(2030, 9, 29);
        StoredPlan sundayBell{PlanKind::Week,
                              QStringLiteral("周日铃"),
                              QStringLiteral("周日"),
                              QStringLiteral("08:00:00"),
                              QStringLiteral("08:10:00"),
                              QStringLiteral("/nowhere/a.mp3")};
        StorePlan(sundayBell);
        StoredPlan exam = sundayBell;
        exam.name = QStringLiteral("考试铃");
        exam.begin = QStringLiteral("09:00:00");
        exam.end = QStringLiteral("09:10:00");
        // A weekly plan for Monday under the 考试 schedule: it plays on the Sunday only because the
        // rules below make that day run as Monday on that schedule.
        exam.playDate = QStringLiteral("周一"); // the day runs as Monday
        exam.schedule = QStringLiteral("考试");
        StorePlan(exam);
        StoredPlan halfDay = exam;
        halfDay.name = QStringLiteral("半天铃");
        halfDay.schedule = QStringLiteral("半天");
        StorePlan(halfDay);
        // This rule makes the Sunday a make-up workday; the expected heading says it runs as
        // Monday.
        StoreDayRule({0,
                      Status::Enabled,
                      QStringLiteral("国庆调休"),
                      DayRuleKind::MakeUpWorkday,
                      sunday,
                      sunday,
                      1,
                      {}});
        // The special schedule covers Friday to Sunday. 周日铃 is held back with the rule's name, 考试铃
        // plays, and 半天铃 of schedule 半天 does not appear.
        StoreDayRule({0, Status::Enabled, QStringLiteral("期末考试"), DayRuleKind::SpecialSchedule,
                      sunday.addDays(-2), sunday, 1, QStringLiteral("考试")});
        CloseAllDatabases();
        const Result r = runPreview(data.path(), {sunday.toString(Qt::ISODate)});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        // The day's rule line starts with "#", which sets it apart from the tab-separated plan
        // lines.
        const QStringList expected = {
            "# 2030-09-29 调休上班（国庆调休），按周一上课；特殊作息（期末考试）：考试",
            "--:--:--\t08:00:00\t08:10:00\t每周定时播放\t周日铃\t/nowhere/"
            "a.mp3\t规则停播(期末考试)",
            "09:00:00\t09:00:00\t09:10:00\t每周定时播放\t考试铃\t/nowhere/a.mp3\t文件缺失",
        };
        QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    }

    // One-time plans of a day gone by are passed, with their stored status, whether they ran
    // or were never queued; they have no predicted start.
    void passedOneTimePlans() {
        TempDataFolder data;
        StoredPlan done{PlanKind::Once,
                        QStringLiteral("升旗"),
                        QStringLiteral("2024-10-01"),
                        QStringLiteral("08:00:00"),
                        QStringLiteral("08:10:00"),
                        QStringLiteral("/nowhere/flag.mp3")};
        // A stored Done status prints as "已过 · 成功完成"; the other plan keeps its default status,
        // shown as "已启用".
        done.status = Status::Done;
        StorePlan(done);
        StorePlan({PlanKind::Once, QStringLiteral("校庆"), QStringLiteral("2024-10-01"),
                   QStringLiteral("08:05:00"), QStringLiteral("08:30:00"),
                   QStringLiteral("/nowhere/b.mp3")});
        CloseAllDatabases();
        const Result r = runPreview(data.path(), {QStringLiteral("2024-10-01")});
        QCOMPARE(r.err, QString());
        QCOMPARE(r.exitCode, 0);
        const QStringList expected = {
            "--:--:--\t08:00:00\t08:10:00\t一次性定时播放\t升旗\t/nowhere/flag.mp3\t已过 · "
            "成功完成",
            "--:--:--\t08:05:00\t08:30:00\t一次性定时播放\t校庆\t/nowhere/b.mp3\t已过 · 已启用",
        };
        QCOMPARE(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    }

    // The message column is matched as part of standard error, not as the whole of it.
    void refuses_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("setup"); // "db", "none", "garbage", "wrongkey"
        QTest::addColumn<QString>("message");
        QTest::newRow("month 13") << QStringList{"2024-13-01"} << "db"
                                  << "not a date";
        QTest::newRow("no date form") << QStringList{"1.10.2024"} << "db"
                                      << "not a date";
        QTest::newRow("two dates") << QStringList{"2024-10-01", "2024-10-02"} << "db"
                                   << "one date at most";
        QTest::newRow("no database") << QStringList{} << "none"
                                     << "no plan database";
        QTest::newRow("not a database") << QStringList{} << "garbage"
                                        << "cannot read";
        QTest::newRow("wrong key") << QStringList{} << "wrongkey"
                                   << "cannot read";
    }

    void refuses() {
        QFETCH(QStringList, args);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        TempDataFolder data;
        // "db" and "wrongkey" create a real database and close it; "wrongkey" then runs with the
        // key "wrong". "garbage" writes 8192 bytes of 'g' as Data.dll, and "none" leaves the
        // folder empty.
        if (setup == "db" || setup == "wrongkey") {
            OpenDatabase();
            CloseAllDatabases();
        } else if (setup == "garbage") {
            QFile f(QDir(data.path()).filePath(QStringLiteral("Data.dll")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'g'));
        }
        // The file list taken before the run must match the one after it: a refused run creates
        // nothing, not even a new database in the "none" case.
        const QStringList before = QDir(data.path()).entryList(QDir::Files);
        const Result r = runPreview(data.path(), args,
                                    setup == "wrongkey" ? QStringLiteral("wrong") : QString());
        // Every refusal exits with 2 and writes nothing on standard output.
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(QDir(data.path()).entryList(QDir::Files), before); // nothing created
    }
};

// A main without a GUI, so the test process itself needs no display either.
QTEST_GUILESS_MAIN(TestPreviewCommand)
#include "tst_PreviewCommand.moc"
