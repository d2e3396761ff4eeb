#include "FakeClock.h"
#include "FakePrompter.h"
#include "PowerSlotText.h"
#include "core/schedule/PowerControl.h"
#include "core/schedule/ShutdownTick.h"
#include "core/storage/DataFolder.h"
#include "core/storage/Settings.h"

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

// Every slot at `time`; those named in `switchedOn` ("S1 R3": shutdown 1, restart 3) on.
QList<TimedPowerSlot> slotsAt(const QTime& time, const QString& switchedOn) {
    QList<TimedPowerSlot> all = Settings::defaultPowerSlots();
    int number[2] = {0, 0};
    for (TimedPowerSlot& slot : all) {
        const QString name =
            (slot.action == TimedPowerSlot::Shutdown ? QStringLiteral("S") : QStringLiteral("R")) +
            QString::number(++number[slot.action]);
        slot.on = switchedOn.split(QLatin1Char(' ')).contains(name);
        slot.time = time;
    }
    return all;
}

} // namespace

class tst_ShutdownTick : public QObject {
    Q_OBJECT

private slots:
    // The slots come from the settings file: off and at midnight without one; switches and
    // times as the settings window reads them (a time "7:05:00" is 07:05:00, one that is not a
    // time is midnight, as the window shows it).
    void getSetting() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SetDataFolderOverride(dir.path());
        FakeClock clock;
        FakePrompter prompter;
        RecordingPower power(prompter);
        ShutdownTick tick(clock, power, prompter.reporter);
        tick.setPowerSlots(slotsAt(QTime(12, 0), QStringLiteral("S1 R2")));
        tick.GetSetting(); // no file: everything off, every time midnight
        QCOMPARE(tick.powerSlots(), Settings::defaultPowerSlots());

        QFile f(dir.path() + QStringLiteral("/Config.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Main]\nShutdown1=-1\nShutdown2=True\nShutdown3=1\nShutTime1=22:30:00\n"
                "ShutTime2=7:05:00\nShutTime3=abc\nRestart1=0\nRestart2=-1\nRestart3=\n"
                "RestTime1=06:00:00\nRestTime3=23:59:59\n");
        f.close();
        tick.GetSetting();
        const QList<TimedPowerSlot> expected{{TimedPowerSlot::Shutdown, true, QTime(22, 30)},
                                             {TimedPowerSlot::Shutdown, false, QTime(7, 5)},
                                             {TimedPowerSlot::Shutdown, true, QTime(0, 0)},
                                             {TimedPowerSlot::Restart, false, QTime(6, 0)},
                                             {TimedPowerSlot::Restart, true, QTime(0, 0)},
                                             {TimedPowerSlot::Restart, false, QTime(23, 59, 59)}};
        QCOMPARE(tick.powerSlots(), expected);
        SetDataFolderOverride(QString());
    }

    // A slot read from the file fires at its time of day, also when written with one digit for
    // the hour; the text form plays no part in the comparison.
    void firesAtTimeReadFromFile_data() {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QStringList>("events");
        const QStringList fired{"shutdown", "ask:shutdown"};
        QTest::newRow("07:05:00") << QByteArray("Shutdown2=-1\nShutTime2=07:05:00") << fired;
        QTest::newRow("7:05:00") << QByteArray("Shutdown2=-1\nShutTime2=7:05:00") << fired;
        QTest::newRow("7:5:0") << QByteArray("Shutdown2=1\nShutTime2=7:5:0") << fired;
        QTest::newRow("07:05:02, after the ticks")
            << QByteArray("Shutdown2=-1\nShutTime2=07:05:02") << QStringList{};
        QTest::newRow("switched off")
            << QByteArray("Shutdown2=0\nShutTime2=07:05:00") << QStringList{};
    }
    void firesAtTimeReadFromFile() {
        QFETCH(QByteArray, lines);
        QFETCH(QStringList, events);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        SetDataFolderOverride(dir.path());
        QFile f(dir.path() + QStringLiteral("/Config.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Main]\n" + lines + "\n");
        f.close();
        FakeClock clock(at(7, 4, 59, 500));
        FakePrompter prompter;
        prompter.answers = {true};
        RecordingPower power(prompter);
        ShutdownTick tick(clock, power, prompter.reporter);
        tick.GetSetting();
        for (int n = 0; n < 3; ++n) { // 07:04:59.5, 07:05:00.5, 07:05:01.5
            tick.tmrShutdownTimer();
            prompter.answerPending();
            clock.advance(1000);
        }
        QCOMPARE(power.events(), events);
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
        ShutdownTick tick(clock, power, prompter.reporter);
        // Every slot not switched on still holds the time, to show the switch is what counts.
        tick.setPowerSlots(slotsAt(QTime(12, 0), switchedOn));

        const qint64 base = at(11, 59, 58).toMSecsSinceEpoch();
        for (int ms : ticksMs) {
            clock.setMSecsSinceEpoch(base + ms);
            tick.tmrShutdownTimer();
            prompter.answerPending(); // answered before the next tick
        }
        QCOMPARE(power.events(), events);
    }

    // A slot's time counts to the second: milliseconds in it do not stop it from firing.
    void slotTimeToTheSecond() {
        FakeClock clock(at(11, 59, 59, 900));
        FakePrompter prompter;
        prompter.answers = {true};
        RecordingPower power(prompter);
        ShutdownTick tick(clock, power, prompter.reporter);
        tick.setPowerSlots(slotsAt(QTime(12, 0, 0, 999), QStringLiteral("R3")));
        for (int n = 0; n < 3; ++n) {
            tick.tmrShutdownTimer();
            prompter.answerPending();
            clock.advance(400);
        }
        QCOMPARE(power.events(), (QStringList{"restart", "ask:restart"}));
    }

    // The question does not hold the tick: while it stays unanswered, later slots still start
    // their commands and ask; each answer, whenever it comes, acts for its own question, and an
    // answer after the tick is gone does nothing.
    void questionLeftOpen() {
        FakeClock clock(at(11, 59, 59, 100));
        FakePrompter prompter;
        RecordingPower power(prompter);
        auto tick = std::make_unique<ShutdownTick>(clock, power, prompter.reporter);
        QList<TimedPowerSlot> slotList = slotsAt(QTime(12, 0), QStringLiteral("S1 R1 R2"));
        slotList[3].time = QTime(12, 0, 8); // restart 1
        slotList[4].time = QTime(12, 0, 9); // restart 2
        tick->setPowerSlots(slotList);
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
