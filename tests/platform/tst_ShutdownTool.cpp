/*
 * Checks that ShutdownTool runs an external "shutdown" program with the expected argument list,
 * using a script of that name placed first on PATH that logs each call. initTestCase creates the
 * script, init clears the log before every case, and each case reads the log back.
 */
#include "platform/ShutdownTool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// A stand-in "shutdown" on PATH writes its arguments, one per line, to a file, so the test
// sees exactly the argument list the tool would get.
class tst_ShutdownTool : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_bin;
    QByteArray m_savedPath;
    QString logPath() const { return m_bin.path() + QStringLiteral("/calls.log"); }

    // Polls every 10 ms, up to 500 times (about 5 s), until the log holds count lines. It returns
    // whatever was read, so a shorter list means the tool was not run.
    QStringList waitForCalls(int count) {
        QStringList calls;
        for (int i = 0; i < 500 && calls.size() < count; ++i) {
            QTest::qWait(10);
            QFile f(logPath());
            if (f.open(QIODevice::ReadOnly))
                calls = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        }
        return calls;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_bin.isValid());
        const QString script = m_bin.path() + QStringLiteral("/shutdown");
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // "$*" joined with "|" so that a blank inside an argument would show.
        f.write(
            QStringLiteral("#!/bin/sh\nIFS='|'; echo \"$*\" >> '%1'\n").arg(logPath()).toUtf8());
        f.close();
        QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        m_savedPath = qgetenv("PATH");
        // Putting the folder first makes the script shadow any system shutdown; cleanupTestCase
        // restores the saved value.
        qputenv("PATH", m_bin.path().toUtf8() + ':' + m_savedPath);
    }
    void cleanupTestCase() { qputenv("PATH", m_savedPath); }
    // Without this, lines from one case would carry into the next case's count.
    void init() { QFile::remove(logPath()); }

    void commands_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("arguments");
        QTest::newRow("shutdown") << "shutdown"
                                  << "-h|+1";
        QTest::newRow("restart") << "restart"
                                 << "-r|+1";
        QTest::newRow("abort") << "abort"
                               << "-c";
    }
    void commands() {
        QFETCH(QString, command);
        QFETCH(QString, arguments);
        ShutdownTool tool;
        if (command == "shutdown")
            tool.shutdown();
        else if (command == "restart")
            tool.restart();
        else
            tool.abort();
        // The script joins arguments with "|", so "-h|+1" stands for the two arguments "-h" and
        // "+1".
        QCOMPARE(waitForCalls(1), QStringList{arguments});
    }

    void missingToolIsIgnored() {
        ShutdownTool tool(QStringLiteral("no-such-shutdown-tool"));
        tool.shutdown();
        tool.abort();
        // Leaves 50 ms for any started process to write. The log must stay absent, since the tool
        // named here is not the logging script.
        QTest::qWait(50);
        QVERIFY(!QFile::exists(logPath()));
    }
};

QTEST_GUILESS_MAIN(tst_ShutdownTool)
#include "tst_ShutdownTool.moc"
