// `timingplaymusic --help` and `--version`, run as processes with no display to be had: they
// print and exit 0 without making a window, a data folder or a file.

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Each row runs the built program with one option and checks that the output holds every expected
// part.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void printsAndExits_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QStringList>("expected"); // lines or parts the output must hold
        // Each option line is matched with two leading spaces and a trailing space, so "
        // --central " cannot be satisfied by the "--central-init" line.
        QTest::newRow("help") << "--help"
                              << QStringList{"用法: timingplaymusic [选项]",
                                             "  --headless ",
                                             "  --status ",
                                             "  --preview [yyyy-MM-dd] ",
                                             "  --import 文件 [--yes] ",
                                             "  --export 文件.csv ",
                                             "  --central 连接字符串 ",
                                             "  --central-init 连接字符串 ",
                                             "  --help ",
                                             "  --version ",
                                             "TIMINGPLAY_DATA_DIR"};
        // The version line is compared whole, including its newline.
        QTest::newRow("version") << "--version" << QStringList{"timingplaymusic 2017.6\n"};
    }
    void printsAndExits() {
        QFETCH(QString, option);
        QFETCH(QStringList, expected);
        QTemporaryDir data;
        QVERIFY(data.isValid());
        // The data folder is pointed at a subfolder that does not exist yet; the final check
        // requires it to still be missing.
        const QString folder = QDir(data.path()).filePath(QStringLiteral("Data"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TIMINGPLAY_DATA_DIR"), folder);
        // A window system would fail here: xcb with no display aborts a QApplication.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // With neither display variable set, any attempt to open a window makes the process fail
        // rather than succeed quietly.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        QProcess p;
        p.setProcessEnvironment(env);
        // The program is expected one folder above the test binary.
        p.start(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../timingplaymusic"),
                {option});
        QVERIFY(p.waitForFinished(30000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // Standard error must be empty, so even a warning fails the row.
        QCOMPARE(err, QString());
        for (const QString& part : expected)
            QVERIFY2(out.contains(part), qPrintable(out));
        QVERIFY(!QFileInfo::exists(folder));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_CommandLine.moc"
