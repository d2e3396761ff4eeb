#include "FakeClock.h"
#include "FakePrompter.h"
#include "core/schedule/PowerControl.h"
#include "core/schedule/ShutdownTick.h"
#include "core/storage/DataFolder.h"
#include "core/storage/IniHelper.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kShutdownQuestion = QStringLiteral(
    "您设置了【定时关机】功能\r\r电脑将在【一分钟内关闭】\r\r如须取消这次关机操作，请选择【否】 ");
const QString kRestartQuestion = QStringLiteral(
    "您设置了【定时重启】功能\r\r电脑将在【一分钟内重启】\r\r如须取消这次重启操作，请选择【否】 ");

// Records the power requests, and with them the questions asked so far, in one sequence.
class RecordingPower : public PowerControl {
public:
    explicit RecordingPower(FakePrompter& prompter) : m_prompter(prompter) {}
    void shutdown() override { record(QStringLiteral("shutdown")); }
    void restart() override { record(QStringLiteral("restart")); }
    void abort() override { record(QStringLiteral("abort")); }

    // Commands and questions in the order they happened ("ask:shutdown" / "ask:restart").
    QStringList events() const {
        QStringList all = m_events;
        for (qsizetype i = m_asked; i < m_prompter.questions.size(); ++i)
            all << askName(m_prompter.questions.at(i));
        return all;
    }

private:
    static QString askName(const QString& q) {
        if (q == kShutdownQuestion)
            return QStringLiteral("ask:shutdown");
        if (q == kRestartQuestion)
            return QStringLiteral("ask:restart");
        return QStringLiteral("ask:?") + q;
    }
    void record(const QString& what) {
        for (; m_asked < m_prompter.questions.size(); ++m_asked)
            m_events << askName(m_prompter.questions.at(m_asked));
        m_events << what;
    }
    FakePrompter& m_prompter;
    QStringList m_events;
    qsizetype m_asked = 0;
};

QDateTime at(int h, int m, int s, int ms = 0) {
    return QDateTime(QDate(2024, 5, 1), QTime(h, m, s, ms));
}

} // namespace

class tst_ShutdownTick : public QObject {
    Q_OBJECT

private slots:
    // The twelve keys, in the file's forms, and the defaults without a file.
    void getSetting() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SetDataFolderOverride(dir.path());
        FakeClock clock;
        FakePrompter prompter;
        RecordingPower power(prompter);
        ShutdownTick tick(clock, power);
        tick.FShutdown1 = true;
        tick.FShutTime1 = QStringLiteral("12:00:00");
        tick.GetSetting(); // no file: everything off, every time midnight
        QCOMPARE(tick.FShutdown1, false);
        QCOMPARE(tick.FShutTime1, QStringLiteral("00:00:00"));
        QCOMPARE(tick.FRestTime3, QStringLiteral("00:00:00"));

        QFile f(dir.path() + QStringLiteral("/Config.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Main]\nShutdown1=-1\nShutdown2=True\nShutdown3=1\nShutTime1=22:30:00\n"
                "ShutTime2=7:05:00\nShutTime3=abc\nRestart1=0\nRestart2=-1\nRestart3=\n"
                "RestTime1=06:00:00\nRestTime3=23:59:59\n");
        f.close();
        tick.GetSetting();
        QCOMPARE(QList<bool>({tick.FShutdown1, tick.FShutdown2, tick.FShutdown3}),
                 QList<bool>({true, false, true}));
        QCOMPARE(QStringList({tick.FShutTime1, tick.FShutTime2, tick.FShutTime3}),
                 QStringList({"22:30:00", "7:05:00", "abc"}));
        QCOMPARE(QList<bool>({tick.FRestart1, tick.FRestart2, tick.FRestart3}),
                 QList<bool>({false, true, false}));
        QCOMPARE(QStringList({tick.FRestTime1, tick.FRestTime2, tick.FRestTime3}),
                 QStringList({"06:00:00", "00:00:00", "23:59:59"}));
        SetDataFolderOverride(QString());
    }

    // Slots set up per row; ticks at the given clock times (ms after 11:59:58.000); the
    // commands and questions that follow, in order.
    void tick_data() {
        QTest::addColumn<QString>("switchedOn");
        QTest::addColumn<QList<int>>("ticksMs");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("events");

        const QList<int> onTime{0, 1000, 2000, 3000};
        QTest::newRow("shutdown on, No aborts") << "S1" << onTime << QList<bool>{false}
                                                << QStringList{"shutdown", "ask:shutdown", "abort"};
        QTest::newRow("shutdown on, Yes lets it run")
            << "S1" << onTime << QList<bool>{true} << QStringList{"shutdown", "ask:shutdown"};
        QTest::newRow("slot off") << "" << onTime << QList<bool>{} << QStringList{};
        QTest::newRow("slot 3 on")
            << "S3" << onTime << QList<bool>{true} << QStringList{"shutdown", "ask:shutdown"};
        QTest::newRow("restart, No aborts") << "R2" << onTime << QList<bool>{false}
                                            << QStringList{"restart", "ask:restart", "abort"};
        // Both questions are open together; the restart replaced the pending shutdown, so the
        // shutdown's No has nothing left to abort, and the restart's No aborts the restart.
        QTest::newRow("shutdown then restart in the same second")
            << "S2 R1" << onTime << QList<bool>{false, true}
            << QStringList{"shutdown", "ask:shutdown", "restart", "ask:restart"};
        QTest::newRow("shutdown and restart in one second, restart refused")
            << "S2 R1" << onTime << QList<bool>{true, false}
            << QStringList{"shutdown", "ask:shutdown", "restart", "ask:restart", "abort"};
        QTest::newRow("same time in two slots: one command, one question")
            << "S1 S2 R1 R3" << onTime << QList<bool>{true, true}
            << QStringList{"shutdown", "ask:shutdown", "restart", "ask:restart"};
        QTest::newRow("tick one second late still acts once")
            << "S1" << QList<int>{0, 1000, 3100, 4000} << QList<bool>{true}
            << QStringList{"shutdown", "ask:shutdown"};
        QTest::newRow("tick five seconds late still acts")
            << "S1" << QList<int>{-4000, -3000, 3000, 4000} << QList<bool>{true}
            << QStringList{"shutdown", "ask:shutdown"};
        QTest::newRow("larger jump is not caught up")
            << "S1" << QList<int>{-5000, -4000, 3000, 4000} << QList<bool>{} << QStringList{};
        QTest::newRow("three ticks in one second act once")
            << "S1" << QList<int>{1000, 2000, 2333, 2666, 2999, 3000} << QList<bool>{true}
            << QStringList{"shutdown", "ask:shutdown"};
        QTest::newRow("first tick after the second: nothing")
            << "S1" << QList<int>{3000, 4000} << QList<bool>{} << QStringList{};
        QTest::newRow("clock stepped back acts again at the second")
            << "S1" << QList<int>{2000, 3000, 1500, 2000} << QList<bool>{true, true}
            << QStringList{"shutdown", "ask:shutdown", "shutdown", "ask:shutdown"};
    }
    void tick() {
        QFETCH(QString, switchedOn);
        QFETCH(QList<int>, ticksMs);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, events);

        FakeClock clock;
        FakePrompter prompter;
        prompter.answers = answers;
        RecordingPower power(prompter);
        ShutdownTick tick(clock, power);
        // Every slot not switched on still holds the time, to show the switch is what counts.
        const QString noon = QStringLiteral("12:00:00");
        tick.FShutTime1 = tick.FShutTime2 = tick.FShutTime3 = noon;
        tick.FRestTime1 = tick.FRestTime2 = tick.FRestTime3 = noon;
        tick.FShutdown1 = switchedOn.contains("S1");
        tick.FShutdown2 = switchedOn.contains("S2");
        tick.FShutdown3 = switchedOn.contains("S3");
        tick.FRestart1 = switchedOn.contains("R1");
        tick.FRestart2 = switchedOn.contains("R2");
        tick.FRestart3 = switchedOn.contains("R3");

        const qint64 base = at(11, 59, 58).toMSecsSinceEpoch();
        for (int ms : ticksMs) {
            clock.setMSecsSinceEpoch(base + ms);
            tick.tmrShutdownTimer();
            prompter.answerPending(); // answered before the next tick
        }
        QCOMPARE(power.events(), events);
    }

    // The question does not hold the tick: while it stays unanswered, later slots still start
    // their commands and ask; each answer, whenever it comes, acts for its own question, and an
    // answer after the tick is gone does nothing.
    void questionLeftOpen() {
        FakeClock clock(at(11, 59, 59, 100));
        FakePrompter prompter;
        RecordingPower power(prompter);
        auto tick = std::make_unique<ShutdownTick>(clock, power);
        tick->FShutdown1 = tick->FRestart1 = tick->FRestart2 = true;
        tick->FShutTime1 = QStringLiteral("12:00:00");
        tick->FRestTime1 = QStringLiteral("12:00:08");
        tick->FRestTime2 = QStringLiteral("12:00:09");
        for (int n = 0; n < 10; ++n) { // 11:59:59 to 12:00:08, nobody answers
            tick->tmrShutdownTimer();
            clock.advance(1000);
        }
        QCOMPARE(power.events(),
                 (QStringList{"shutdown", "ask:shutdown", "restart", "ask:restart"}));
        QCOMPARE(prompter.pending.size(), 2);
        prompter.answerOldest(false); // the shutdown question: replaced by the restart already
        QCOMPARE(prompter.pending.size(), 1);
        prompter.answerOldest(false); // the restart question: No aborts it
        tick->tmrShutdownTimer();     // 12:00:09
        QCOMPARE(prompter.pending.size(), 1);
        tick.reset();
        prompter.answerOldest(false);
        QCOMPARE(power.events(), (QStringList{"shutdown", "ask:shutdown", "restart", "ask:restart",
                                              "abort", "restart", "ask:restart"}));
    }
};

QTEST_GUILESS_MAIN(tst_ShutdownTick)
#include "tst_ShutdownTick.moc"
