// Opening a web page says so when nothing can open it, with the address to open by hand.

#include "UiPrompter.h"
#include "ui/WebPage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TestWebPage : public QObject {
    Q_OBJECT
private slots:
    // A stand-in opener on PATH: one that hands the page on, one that finds no browser (exit
    // code 3, as xdg-open's), and none at all.
    void opener_data() {
        QTest::addColumn<int>("exitCode"); // -1: no opener on PATH
        QTest::addColumn<bool>("reported");
        QTest::newRow("opened") << 0 << false;
        QTest::newRow("no browser") << 3 << true;
        QTest::newRow("no opener") << -1 << true;
    }
    void opener() {
        QFETCH(int, exitCode);
        QFETCH(bool, reported);
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString argsFile = bin.filePath("args");
        if (exitCode >= 0) {
            QFile script(bin.filePath("xdg-open"));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                             .arg(argsFile)
                             .arg(exitCode)
                             .toUtf8());
            script.close();
            QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.path().toUtf8()); // nothing else that could open a page
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        UiPrompter prompter;
        QObject context;
        const QUrl url(QStringLiteral("https://example.org/店铺?a=1"));
        OpenWebPage(url, &context);
        qputenv("PATH", path);
        if (exitCode >= 0)
            QTRY_VERIFY(QFile::exists(argsFile) && (!reported || !prompter.errors.isEmpty()));
        QTest::qWait(50);
        QCOMPARE(prompter.errors.size(), reported ? 1 : 0);
        if (reported)
            QVERIFY2(prompter.errors.first().contains(url.toString()),
                     qPrintable(prompter.errors.first()));
        if (exitCode >= 0) {
            QFile args(argsFile);
            QVERIFY(args.open(QIODevice::ReadOnly));
            QCOMPARE(QUrl(QString::fromUtf8(args.readAll())), url);
        }
    }
};

QTEST_MAIN(TestWebPage)
#include "tst_WebPage.moc"
