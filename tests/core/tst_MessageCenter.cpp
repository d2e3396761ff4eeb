#include "FakeClock.h"
#include "FakePrompter.h"
#include "InstalledMessageCenter.h"
#include "core/messages/MessageCenter.h"
#include "core/messages/Prompter.h"

#include <QSignalSpy>
#include <QtTest>

class tst_MessageCenter : public QObject {
    Q_OBJECT
private slots:
    // Inside a timed handler every kind of message goes to the message center and a yes/no
    // question is reported and answered No without asking; outside, the prompter shows them.
    // Scopes nest: the outer one still routes after an inner one ends.
    void timedPathRouting() {
        FakeClock clock;
        FakePrompter prompter;
        InstalledMessageCenter messages(clock);
        {
            TimedPathScope outer;
            {
                TimedPathScope inner;
                ShowError(QStringLiteral("error"));
            }
            ShowPlainMessage(QStringLiteral("plain"));
            ShowInfo(QStringLiteral("info"));
            QVERIFY(!AskYesNo(QStringLiteral("question")));
        }
        QVERIFY(prompter.boxes().isEmpty());
        QVERIFY(prompter.questions.isEmpty());
        QCOMPARE(messages.texts(), (QStringList{"error", "plain", "info", "question"}));

        ShowError(QStringLiteral("a person's command"));
        QVERIFY(AskYesNo(QStringLiteral("sure?")));
        QCOMPARE(prompter.errors, QStringList{"a person's command"});
        QCOMPARE(prompter.questions, QStringList{"sure?"});
        QCOMPARE(messages.texts().size(), 4);
    }

    // Repeats count up with their last time and signal as repeats; the open list is bounded,
    // dropping the oldest.
    void countsAndBound() {
        FakeClock clock;
        MessageCenter center(clock);
        QSignalSpy added(&center, &MessageCenter::messageAdded);
        const quint64 first = center.add(QStringLiteral("same"));
        clock.advance(5000);
        QCOMPARE(center.add(QStringLiteral("same")), first);
        QCOMPARE(center.messages().size(), 1);
        QCOMPARE(center.messages().at(0).count, 2);
        QCOMPARE(center.messages().at(0).first.secsTo(center.messages().at(0).last), 5);
        QCOMPARE(added.at(0).at(1).toBool(), false);
        QCOMPARE(added.at(1).at(1).toBool(), true);

        for (int i = 0; i < MessageCenter::kMaxOpen; ++i)
            center.add(QString::number(i));
        QCOMPARE(center.messages().size(), MessageCenter::kMaxOpen);
        QVERIFY(!center.find(first));
        QCOMPARE(center.messages().first().text, QStringLiteral("0"));
    }

    // A mirror of another engine's messages: taken over with their ids, a new one signalled
    // once; what a person dismisses is told by id, a mirror update is not.
    void mirrorAndDismissals() {
        FakeClock clock;
        MessageCenter center(clock);
        QSignalSpy added(&center, &MessageCenter::messageAdded);
        QSignalSpy dismissed(&center, &MessageCenter::dismissed);
        const QDateTime at = clock.now();
        center.replaceAll(
            {{7, QStringLiteral("a"), at, at, 1}, {9, QStringLiteral("b"), at, at, 3}});
        QCOMPARE(added.size(), 2);
        QCOMPARE(center.find(9)->count, 3);
        center.replaceAll(
            {{9, QStringLiteral("b"), at, at, 4}, {12, QStringLiteral("c"), at, at, 1}});
        QCOMPARE(added.size(), 3);
        QCOMPARE(added.last().at(0).toULongLong(), 12u);
        QVERIFY(!center.find(7));
        QCOMPARE(dismissed.size(), 0);

        center.dismiss(9);
        QCOMPARE(dismissed.size(), 1);
        QCOMPARE(dismissed.at(0).at(0).value<QList<quint64>>(), QList<quint64>{9});
        center.dismissAll();
        QCOMPARE(dismissed.at(1).at(0).value<QList<quint64>>(), QList<quint64>{12});
        center.dismissAll(); // nothing open: nothing told
        QCOMPARE(dismissed.size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_MessageCenter)
#include "tst_MessageCenter.moc"
