#include "FakeClock.h"
#include "core/messages/MessageCenter.h"
#include "ui/MessagePanel.h"
#include "ui/WidgetPrompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kHtmlName = QStringLiteral(
    "计划“<h1>早操</h1><img src='x.png'><a href='http://x'>铃</a>”的音乐无法播放: 文件不存在");

} // namespace

class tst_MessagePanel : public QObject {
    Q_OBJECT

    struct Rig {
        FakeClock clock{QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0))};
        MessageCenter center{clock};
        QWidget window;
        MessagePanel* panel = new MessagePanel(center, &window);
        Rig() {
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(panel);
            layout->addStretch(1);
            window.resize(1024, 768);
            window.show();
        }
        QTreeWidget* list() { return panel->findChild<QTreeWidget*>("lstMessages"); }
        QPushButton* button(const char* name) { return panel->findChild<QPushButton*>(name); }
    };

private slots:
    // The same text counts up in one row with its first and last time; a new text is a new
    // row, newest first; rows are dismissed one by one or all, and the panel hides when none
    // is left.
    void listsCountsAndDismisses() {
        Rig r;
        QVERIFY(!r.panel->isVisible());
        r.center.add(QStringLiteral("无法打开声音设备: gone"));
        r.clock.advance(90000);
        r.center.add(QStringLiteral("无法打开声音设备: gone"));
        r.clock.advance(1000);
        r.center.add(QStringLiteral("database is locked"));
        QVERIFY(r.panel->isVisible());
        QCOMPARE(r.list()->topLevelItemCount(), 2);
        QTreeWidgetItem* newest = r.list()->topLevelItem(0);
        QTreeWidgetItem* device = r.list()->topLevelItem(1);
        QCOMPARE(newest->text(MessagePanel::ColumnText), QStringLiteral("database is locked"));
        QCOMPARE(device->text(MessagePanel::ColumnFirst), QStringLiteral("2024-05-01 08:00:00"));
        QCOMPARE(device->text(MessagePanel::ColumnLast), QStringLiteral("2024-05-01 08:01:30"));
        QCOMPARE(device->text(MessagePanel::ColumnCount), QStringLiteral("2"));

        r.list()->setCurrentItem(device);
        r.button("btnDismissMessage")->click();
        QCOMPARE(r.center.messages().size(), 1);
        QCOMPARE(r.list()->topLevelItemCount(), 1);
        r.center.add(QStringLiteral("无法打开声音设备: gone")); // dismissed: new again
        QCOMPARE(r.center.messages().last().count, 1);
        r.button("btnDismissAllMessages")->click();
        QVERIFY(r.center.messages().isEmpty());
        QVERIFY(!r.panel->isVisible());
    }

    // Stored values show as written: markup is neither rendered in the row nor in its tooltip;
    // a 1 MB name is cut to one short row, the panel stays small, and the whole text opens in
    // a window of its own.
    void plainTextAndLongValues() {
        Rig r;
        r.center.add(kHtmlName);
        QTreeWidgetItem* item = r.list()->topLevelItem(0);
        QCOMPARE(item->text(MessagePanel::ColumnText), kHtmlName);
        const QString tip = item->toolTip(MessagePanel::ColumnText);
        QVERIFY(tip.contains(QStringLiteral("&lt;h1&gt;")));
        QVERIFY(!tip.contains(QStringLiteral("<h1>")));

        const QString huge = QStringLiteral("计划“") + QString(1 << 20, QLatin1Char('W')) +
                             QStringLiteral("\n第二行”的音乐无法播放");
        r.center.add(huge);
        QApplication::processEvents();
        item = r.list()->topLevelItem(0);
        QCOMPARE(item->text(MessagePanel::ColumnText).size(), MessagePanel::kRowChars + 1);
        QVERIFY(item->toolTip(MessagePanel::ColumnText).size() < MessagePanel::kToolTipChars + 100);
        QVERIFY(r.panel->height() < 300);
        QVERIFY(r.window.height() <= r.window.screen()->availableGeometry().height());

        r.panel->showDetails(r.center.messages().last().id);
        auto* details = r.panel->findChild<QDialog*>("dlgMessageDetails");
        QVERIFY(details && details->isVisible());
        QVERIFY(!details->isModal());
        QString whole = details->findChild<QPlainTextEdit*>("txtMessageDetails")->toPlainText();
        QCOMPARE(whole.remove(QLatin1Char('\n')), QString(huge).remove(QLatin1Char('\n')));
        details->close();
    }

    // A person's box is modal, plain text, cut to a few lines with the whole text under its
    // details; a timed path's question opens without waiting, is not modal, and answers when
    // a button is clicked (Yes only for "是", No when closed otherwise).
    void prompterBoxes() {
        WidgetPrompter prompter;
        QString shown, details;
        Qt::TextFormat format = Qt::AutoText;
        bool modal = false;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            modal = true;
            shown = box->text();
            details = box->detailedText();
            format = box->textFormat();
            box->close();
        });
        const QString longText = kHtmlName + QString(5000, QLatin1Char('x'));
        prompter.error(longText);
        QVERIFY(modal);
        QCOMPARE(format, Qt::PlainText);
        QVERIFY(shown.size() < 300);
        QVERIFY(shown.startsWith(kHtmlName));
        QCOMPARE(details.remove(QLatin1Char('\n')), longText);

        QList<bool> answers;
        for (int clickYes : {1, 0, -1}) {
            prompter.askYesNoAsync(
                QStringLiteral("您设置了【定时关机】功能\r\r电脑将在【一分钟内关闭】"),
                [&answers](bool yes) { answers << yes; });
            QVERIFY(QApplication::activeModalWidget() == nullptr);
            QMessageBox* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible())
                    box = b;
            }
            QVERIFY(box);
            QCOMPARE(box->text(),
                     QStringLiteral("您设置了【定时关机】功能\n\n电脑将在【一分钟内关闭】"));
            QVERIFY(answers.size() == (clickYes == 1 ? 0 : clickYes == 0 ? 1 : 2));
            if (clickYes == 1)
                box->button(QMessageBox::Yes)->click();
            else if (clickYes == 0)
                box->button(QMessageBox::No)->click();
            else
                box->close();
            QTRY_VERIFY(!box || !box->isVisible());
        }
        QCOMPARE(answers, (QList<bool>{true, false, false}));
    }
};

QTEST_MAIN(tst_MessagePanel)
#include "tst_MessagePanel.moc"
