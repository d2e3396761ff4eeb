// `--import FILE [--yes]` and `--export FILE` as a service runs them: a preview that writes
// nothing, the write with --yes, nothing twice, and an export that follows no stray link.

#include "HeadlessProcess.h"
#include "TestDatabase.h"
#include "core/PlaybackFixture.h"

#include <QProcess>
#include <QTemporaryDir>

using namespace HeadlessProcess;

namespace {

struct Run {
    int code = -1;
    QString out, err;
};

// The child gets the same folder as both its home and its data folder; if it has not finished
// within 20 s, the returned Run keeps code -1 and empty output, so any later comparison on code
// fails.
Run run(const QString& home, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(environment(home, home));
    p.start(programPath(), args);
    Run r;
    if (!p.waitForFinished(20000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The stored holidays and rules of the data folder, as "name begin end".
QStringList storedRows(const QString& dataDir) {
    // Connections are closed before the override is set and again after it is cleared, so the
    // query reads the file the child processes wrote, and no connection stays open while the next
    // command runs.
    CloseAllDatabases();
    SetDataFolderOverride(dataDir);
    QStringList rows;
    // Holiday rows come first, then rule rows; a rule's own name may hold spaces, so "国庆节
    // 2026-10-10 2026-10-10 2026-10-10" is the name "国庆节 2026-10-10" followed by its begin and
    // end.
    for (const char* sql : {"select HolidayName, BeginDate, EndDate from tb_Holiday",
                            "select RuleName, BeginDate, EndDate from tb_DayRule"}) {
        TSQLiteTable t = QueryTable(QString::fromUtf8(sql));
        for (; !t.Eof(); t.Next())
            rows << QStringList{t.FieldAsString(0), t.FieldAsString(1), t.FieldAsString(2)}.join(
                ' ');
    }
    CloseAllDatabases();
    SetDataFolderOverride(QString());
    return rows;
}

// Opening the database creates it in dataDir, so the commands below find an existing database; the
// result is whether that open succeeded.
bool makeDatabase(const QString& dataDir) {
    SetDataFolderOverride(dataDir);
    const bool ok = OpenDatabase().ok();
    CloseAllDatabases();
    SetDataFolderOverride(QString());
    return ok;
}

} // namespace

class TestExchangeCommand : public QObject {
    Q_OBJECT

private slots:
    void importPrintsThenWritesWithYes() {
        QTemporaryDir home;
        QVERIFY(makeDatabase(home.path()));
        const QString ics = QDir(home.path()).filePath("2026.ics");
        QFile f(ics);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20261001\r\nDTEND;VALUE=DATE:20261008\r\n"
                "SUMMARY:国庆节 休\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20261010\r\nSUMMARY:国庆节 班\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n");
        f.close();

        // Without --yes the command only previews. DTEND 20261008 yields the end 2026-10-07, and
        // the event with no DTEND is a single day, 2026-10-10; storedRows confirms nothing was
        // written.
        Run r = run(home.path(), {"--import", ics});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.split('\n').mid(0, 2),
                 (QStringList{"将添加\t节假日\t国庆节\t2026-10-01\t2026-10-07",
                              "将添加\t调休上班\t国庆节 2026-10-10\t2026-10-10\t2026-10-10\t"
                              "调休上班，按周三上课"}));
        QVERIFY2(r.out.contains(QStringLiteral("没有写入")), qPrintable(r.out));
        QCOMPARE(storedRows(home.path()), QStringList());

        // The same file with --yes writes both entries, one holiday and one make-up workday rule.
        r = run(home.path(), {"--import", ics, "--yes"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("已添加 2 条")), qPrintable(r.out + r.err));
        const QStringList written{"国庆节 2026-10-01 2026-10-07",
                                  "国庆节 2026-10-10 2026-10-10 2026-10-10"};
        QCOMPARE(storedRows(home.path()), written);

        // The option order is swapped here; the rerun must report the holiday as already there and
        // add nothing, so the rows stay exactly as before.
        r = run(home.path(), {"--import", "--yes", ics});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith(QStringLiteral("已存在\t节假日\t国庆节")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("已添加 0 条")), qPrintable(r.out));
        QCOMPARE(storedRows(home.path()), written);

        // Not a calendar: a message, exit status 2, nothing written.
        QFile junk(QDir(home.path()).filePath("junk.ics"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("<html>not a calendar</html>\n");
        junk.close();
        r = run(home.path(), {"--import", junk.fileName(), "--yes"});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("不是 iCalendar 日历文件")), qPrintable(r.err));
        QCOMPARE(storedRows(home.path()), written);
    }

    void exportWritesCsvAndFollowsNoStrayLink() {
        QTemporaryDir home;
        QVERIFY(makeDatabase(home.path()));
        // The holiday is stored through this process's own connection, which is closed before the
        // child runs so that it reads the stored row.
        SetDataFolderOverride(home.path());
        StoreHoliday(QStringLiteral("寒假"), Status::Enabled, "2027-01-21", "2027-02-20");
        CloseAllDatabases();
        SetDataFolderOverride(QString());

        const QString csv = QDir(home.path()).filePath("out.csv");
        Run r = run(home.path(), {"--export", csv});
        QCOMPARE(r.code, 0);
        QFile f(csv);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        // The exported file starts with the UTF-8 byte order mark.
        QVERIFY(data.startsWith("\xEF\xBB\xBF"));
        QVERIFY(data.contains("节假日,已启用,寒假,"));

        // A link to a file that does not exist is no file of this user: refused, nothing made.
        QTemporaryDir elsewhere;
        const QString target = QDir(elsewhere.path()).filePath("planted.csv");
        const QString link = QDir(home.path()).filePath("link.csv");
        // The link dangles into another temporary folder; the export must exit with 2, print a
        // message and leave the target uncreated.
        QVERIFY(QFile::link(target, link));
        r = run(home.path(), {"--export", link});
        QCOMPARE(r.code, 2);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(!QFileInfo::exists(target));
    }
};

QTEST_GUILESS_MAIN(TestExchangeCommand)
#include "tst_ExchangeCommand.moc"
