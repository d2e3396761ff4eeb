// Qt's own dialogs and buttons speak the user's language, Chinese when Qt has no translation for
// it; the program's boxes carry exactly their titles and Chinese buttons.

#include "ui/QtTranslations.h"
#include "ui/WidgetPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTranslator>

class TestQtTranslations : public QObject {
    Q_OBJECT
private:
    // Uninstalls and deletes every QTranslator that is a child of the application object, so the
    // next test starts with no Qt translation installed. Translators parented elsewhere are not
    // found.
    static void removeTranslators() {
        for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }

private slots:
    void cleanup() { removeTranslators(); }

    // Each row gives a locale, the file that must be loaded, and the folder label and OK text
    // expected from it. The C locale and "eo" both expect the Chinese file and texts, while German
    // expects its own file and an unchanged "OK".
    void translations_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("lookIn"); // the file dialog's folder label
        QTest::addColumn<QString>("ok");     // a message box's OK button
        QTest::newRow("Chinese") << "zh_CN"
                                 << "qtbase_zh_CN.qm"
                                 << "查找范围："
                                 << "确定";
        QTest::newRow("German, which Qt has") << "de_DE"
                                              << "qtbase_de.qm"
                                              << "Suchen in:"
                                              << "OK";
        QTest::newRow("C locale: Chinese") << "C"
                                           << "qtbase_zh_CN.qm"
                                           << "查找范围："
                                           << "确定";
        QTest::newRow("a language Qt lacks: Chinese") << "eo"
                                                      << "qtbase_zh_CN.qm"
                                                      << "查找范围："
                                                      << "确定";
    }
    void translations() {
        QFETCH(QString, locale);
        QFETCH(QString, file);
        QFETCH(QString, lookIn);
        QFETCH(QString, ok);
        const QString loaded = InstallQtTranslations(QLocale(locale));
        // Matching '/' plus the name means "qtbase_de.qm" only passes as a whole file name. On
        // failure the loaded path is printed.
        QVERIFY2(loaded.endsWith(QLatin1Char('/') + file), qPrintable(loaded));

        QFileDialog dialog;
        // The widget-based dialog is what has a child QLabel named "lookInLabel". A native dialog
        // gives findChild nothing to return.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), lookIn);
        // The box is never shown; it is built only to read its OK button's text.
        QMessageBox box(QMessageBox::Information, QStringLiteral("完成"), QString(),
                        QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
    }

    // Each box really open: its title and buttons as the user sees them.
    void boxes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("info") << "info"
                              << "完成" << QStringList{"确定"};
        QTest::newRow("error") << "error"
                               << "错误" << QStringList{"确定"};
        QTest::newRow("question") << "ask"
                                  << "确认" << QStringList{"否", "是"};
        QTest::newRow("plain") << "plain"
                               << "澄岚定时播放音乐软件" << QStringList{"确定"};
    }
    void boxes() {
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        InstallQtTranslations(QLocale(QStringLiteral("zh_CN")));
        QString seenTitle;
        QStringList seenButtons;
        // The prompter's box blocks in its own modal loop, so this timer fires inside that loop.
        // It reads the title and buttons, then done(0) ends the loop so the prompter call returns.
        // If no modal box is open, nothing is recorded and both comparisons fail.
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seenTitle = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                seenButtons << b->text();
            // Sorting makes the check independent of the platform's button order. "否" sorts before
            // "是" by UTF-16 value, matching the expected list.
            seenButtons.sort();
            box->done(0);
        });
        WidgetPrompter prompter;
        const QString text = QStringLiteral("文字");
        // Any kind other than the first three falls through to plain().
        if (kind == "info")
            prompter.info(text);
        else if (kind == "error")
            prompter.error(text);
        else if (kind == "ask")
            prompter.askYesNo(text);
        else
            prompter.plain(text);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenButtons, buttons);
    }
};

// QTEST_MAIN builds a QApplication, which the widgets need.
QTEST_MAIN(TestQtTranslations)
#include "tst_QtTranslations.moc"
