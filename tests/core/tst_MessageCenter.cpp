#include "FakeClock.h"
#include "FakePrompter.h"
#include "TestReporter.h"
#include "core/messages/MessageCenter.h"
#include "core/messages/Prompter.h"
#include "core/messages/Reporter.h"

#include <QSignalSpy>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class tst_MessageCenter : public QObject {
    Q_OBJECT
private slots:
    // Inside a timed handler every kind of message goes to the message center and a yes/no
    // question is reported and answered No without asking; outside, the prompter shows them.
    // Scopes nest: the outer one still routes after an inner one ends.
    void timedPathRouting() {
        FakeClock clock;
        FakePrompter prompter;
        TestReporter messages(clock, prompter);
        Reporter& reporter = messages.reporter;
        {
            const Reporter::TimedPath outer(reporter);
            {
                const Reporter::TimedPath inner(reporter);
                reporter.error(QStringLiteral("error"));
            }
            reporter.plain(QStringLiteral("plain"));
            reporter.info(QStringLiteral("info"));
            QVERIFY(!reporter.askYesNo(QStringLiteral("question")));
        }
        QVERIFY(prompter.boxes().isEmpty());
        QVERIFY(prompter.questions.isEmpty());
        QCOMPARE(messages.texts(), (QStringList{"error", "plain", "info", "question"}));

        reporter.error(QStringLiteral("a person's command"));
        QVERIFY(reporter.askYesNo(QStringLiteral("sure?")));
        QCOMPARE(prompter.errors, QStringList{"a person's command"});
        QCOMPARE(prompter.questions, QStringList{"sure?"});
        QCOMPARE(messages.texts().size(), 4);
    }

    // A timed path belongs to its reporter and to the thread that opened it: a web request's
    // scope neither diverts the program thread's box nor another reporter's.
    void timedPathIsPerThreadAndReporter() {
        FakeClock clock;
        FakePrompter prompter, otherPrompter;
        TestReporter messages(clock, prompter);
        TestReporter other(clock, otherPrompter);
        std::mutex lock;
        std::condition_variable changed;
        int step = 0;
        std::thread web([&] {
            const Reporter::TimedPath timed(messages.reporter);
            std::unique_lock held(lock);
            step = 1;
            changed.notify_all();
            changed.wait(held, [&] { return step == 2; });
            messages.reporter.error(QStringLiteral("web"));
        });
        {
            std::unique_lock held(lock);
            changed.wait(held, [&] { return step == 1; });
            QVERIFY(!messages.reporter.onTimedPath());
            messages.reporter.error(QStringLiteral("program"));
            step = 2;
            changed.notify_all();
        }
        web.join();
        {
            const Reporter::TimedPath timed(messages.reporter);
            other.reporter.error(QStringLiteral("other"));
        }
        QCOMPARE(prompter.errors, QStringList{"program"});
        QCOMPARE(messages.texts(), QStringList{"web"});
        QCOMPARE(otherPrompter.errors, QStringList{"other"});
        QVERIFY(!messages.reporter.onTimedPath());
    }

    // While start-up collects, errors and plain messages are gathered once each instead of
    // shown; information and questions still reach the prompter, a timed path still goes to the
    // message center, and after the collection boxes show again.
    void collectsWhileLoading_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("timed");
        QTest::addColumn<QStringList>("collected");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("reported");
        const QStringList ab{"a", "b"};
        QTest::newRow("error") << "error" << false << ab << QStringList() << QStringList();
        QTest::newRow("plain") << "plain" << false << ab << QStringList() << QStringList();
        QTest::newRow("info") << "info" << false << QStringList() << QStringList{"a", "", "a", "b"}
                              << QStringList();
        QTest::newRow("timed error")
            << "error" << true << QStringList() << QStringList() << QStringList{"a", "", "b"};
    }
    void collectsWhileLoading() {
        QFETCH(QString, kind);
        QFETCH(bool, timed);
        FakeClock clock;
        FakePrompter prompter;
        TestReporter messages(clock, prompter);
        Reporter& reporter = messages.reporter;
        QStringList collected;
        {
            Reporter::Collect collect(reporter);
            QVERIFY(reporter.askYesNo(QStringLiteral("asked")));
            std::optional<Reporter::TimedPath> path;
            if (timed)
                path.emplace(reporter);
            for (const char* text : {"a", "", "a", "b"}) {
                const QString t = QString::fromLatin1(text);
                if (kind == QLatin1String("error"))
                    reporter.error(t);
                else if (kind == QLatin1String("plain"))
                    reporter.plain(t);
                else
                    reporter.info(t);
            }
            collected = collect.texts();
        }
        QTEST(collected, "collected");
        QTEST(prompter.boxes(), "boxes");
        QTEST(messages.texts(), "reported");
        QCOMPARE(prompter.questions, QStringList{"asked"});

        reporter.error(QStringLiteral("after"));
        QVERIFY(prompter.errors.contains(QStringLiteral("after")));
    }

    // What the storage layer still reports through the free functions reaches the reporter of
    // the route that lives, its timed paths included; with none it goes to standard error.
    void leftOverRoute() {
        FakeClock clock;
        FakePrompter prompter; // routes to its own reporter while nothing else does
        {
            TestReporter messages(clock, prompter);
            ShowError(QStringLiteral("error"));
            ShowPlainMessage(QStringLiteral("plain"));
            ReportProblem(QStringLiteral("problem"));
            {
                const Reporter::TimedPath timed(messages.reporter);
                ShowError(QStringLiteral("timed"));
            }
            QCOMPARE(messages.texts(), (QStringList{"problem", "timed"}));
        }
        QCOMPARE(prompter.errors, QStringList{"error"});
        QCOMPARE(prompter.plains, QStringList{"plain"});
        ShowError(QStringLiteral("back"));
        QCOMPARE(prompter.errors, (QStringList{"error", "back"}));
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
