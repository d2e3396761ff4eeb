// With nobody at the screen: the real main window, real message boxes (offscreen), the real
// timers and a clock that runs, while plans come due behind faults.

#include "FakeAudioOutput.h"
#include "RunningClock.h"
#include "TestDatabase.h"
#include "core/messages/MessageCenter.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanData.h"
#include "core/schedule/PowerControl.h"
#include "core/schedule/ShutdownTick.h"
#include "core/storage/DataFolder.h"
#include "core/storage/IniHelper.h"
#include "core/storage/SqliteHelper.h"
#include "ui/Boxes.h"
#include "ui/WidgetPrompter.h"
#include "ui/ufrmMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

class FakePower : public PowerControl {
public:
    void shutdown() override { calls << "shutdown"; }
    void restart() override { calls << "restart"; }
    void abort() override { calls << "abort"; }
    QStringList calls;
};

const QString kBell = QStringLiteral("/music/bell.mp3");       // 1.5 s
const QString kLong = QStringLiteral("/music/long.mp3");       // 10 min
const QString kMissing = QStringLiteral("/music/missing.mp3"); // cannot be opened
const QDate kToday(2024, 5, 1);

void insertPlan(const QString& type, const QString& name, const QString& begin, const QString& end,
                const QString& music) {
    const bool once = type == KindText(PlanKind::Once);
    QVERIFY(InsertSQL(SqlLines({" insert into tb_Plan (PlanType, Status, PlanName, PlayDate, "
                                "BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate)",
                                " values (?,?,?,?,?,?,?,?,?)"}),
                      {type, StatusText(Status::Enabled), name,
                       once ? QStringLiteral("2024-05-01") : QStringLiteral("每天"), begin, end,
                       music, UnlimitedText(), UnlimitedText()}));
}

QStringList logEntries() {
    TSQLiteTable t =
        QueryTable(QStringLiteral("select PlanName, Status from tb_Log order by ID asc"));
    QStringList out;
    for (; !t.Eof(); t.Next())
        out << t.FieldAsString(0) + QLatin1Char('=') + t.FieldAsString(1);
    return out;
}

QList<QMessageBox*> openBoxes() {
    QList<QMessageBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}

// Watches, every 50 ms of the event loop, whether a modal window or any message box is open,
// and closes what it found after a second, so that a fault fails the test instead of hanging it.
class BoxWatch : public QObject {
public:
    BoxWatch() {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            modalSeen |= QApplication::activeModalWidget() != nullptr;
            const QList<QMessageBox*> boxes = openBoxes();
            boxSeen |= !boxes.isEmpty();
            if (boxes.isEmpty())
                m_open.invalidate();
            else if (!m_open.isValid())
                m_open.start();
            else if (m_open.hasExpired(1000))
                boxes.first()->close();
        });
        m_timer.start(50);
    }
    bool modalSeen = false, boxSeen = false;

private:
    QTimer m_timer;
    QElapsedTimer m_open;
};

} // namespace

class tst_Unattended : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<QTemporaryDir> m_data;
    WidgetPrompter m_prompter;
    const UseBoxPrompter m_boxes{m_prompter};
    FakeAudioOutput m_audio;
    FakePower m_power;
    std::unique_ptr<RunningClock> m_clock;
    std::unique_ptr<TfrmMain> m_window;

    // The window over the plans stored so far, its clock running from `start` today.
    void startAt(const QTime& start) {
        m_clock = std::make_unique<RunningClock>(QDateTime(kToday, start));
        m_window = std::make_unique<TfrmMain>(*m_clock, m_audio, m_power, TestDb(), m_prompter);
        m_prompter.setParentWidget(m_window.get());
        m_window->show();
    }

private slots:
    void init() {
        m_data = std::make_unique<QTemporaryDir>();
        SetDataFolderOverride(m_data->path());
        OpenDatabase();
        m_audio = FakeAudioOutput();
        m_audio.lengths = {{kBell, 1500}, {kLong, 600000}};
        m_power.calls.clear();
    }
    void cleanup() {
        for (QMessageBox* box : openBoxes())
            box->close();
        m_window.reset();
        m_prompter.setParentWidget(nullptr);
        CloseAllDatabases();
        SetDataFolderOverride({});
        m_data.reset();
    }

    // A plan whose music cannot be opened and status writes that fail (a full disk) open no box
    // and hold no timer: the plans due seconds later are queued, played and logged, and each
    // fault is listed once in the window, repeats counted.
    void faultsOpenNoBoxAndLaterPlansPlay() {
        insertPlan(KindText(PlanKind::Day), "<h1>broken</h1>", "08:00:00", "08:00:30", kMissing);
        insertPlan(KindText(PlanKind::Once), "once", "08:00:02", "08:00:30", kBell);
        insertPlan(KindText(PlanKind::Day), "next", "08:00:04", "08:00:30", kBell);
        QVERIFY(ExecuteSQL(QStringLiteral("create trigger full_disk before update on tb_Plan "
                                          "begin select raise(abort, 'database or disk is full'); "
                                          "end")));
        BoxWatch watch;
        startAt(QTime(7, 59, 59, 500));

        QTRY_COMPARE_WITH_TIMEOUT(logEntries().size(), 3, 15000);
        QCOMPARE(logEntries(),
                 (QStringList{"<h1>broken</h1>=播放失败", "once=成功完成", "next=成功完成"}));
        QVERIFY(!watch.modalSeen);
        QVERIFY(!watch.boxSeen);

        const QList<MessageCenter::Message>& messages = m_window->messageCenter().messages();
        // The broken plan is told about twice: checked ahead at start-up, and when it failed.
        QCOMPARE(messages.size(), 3);
        QVERIFY(messages.at(0).text.contains(QStringLiteral("<h1>broken</h1>")));
        QVERIFY(messages.at(0).text.contains(QStringLiteral("到时将无法播放")));
        QVERIFY(messages.at(1).text.contains(QStringLiteral("<h1>broken</h1>")));
        QCOMPARE(messages.at(1).count, 1);
        QVERIFY(messages.at(2).text.contains(QStringLiteral("database or disk is full")));
        QCOMPARE(messages.at(2).count, 2); // "等待播放" and "成功完成" of the one-time plan
        auto* panel = m_window->findChild<QWidget*>(QStringLiteral("pnlMessages"));
        QVERIFY(panel && panel->isVisible());
    }

    // A box a person's own command opened (the close question) stays modal, and the timers
    // go on under it: a plan due while it waits for an answer plays and is logged.
    void personsModalBoxHoldsNoTimer() {
        insertPlan(KindText(PlanKind::Day), "bell", "08:00:01", "08:00:30", kBell);
        startAt(QTime(7, 59, 59, 500));
        // While the question waits, look every 100 ms; once the plan is logged (or after
        // 10 s), answer No as the person would.
        QStringList loggedWhileOpen;
        bool modal = false;
        QElapsedTimer waited;
        waited.start();
        QTimer person;
        connect(&person, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            modal = true;
            loggedWhileOpen = logEntries();
            if (!loggedWhileOpen.isEmpty() || waited.elapsed() > 10000)
                box->button(QMessageBox::No)->click();
        });
        person.start(100);
        m_window->close(); // returns once the question is answered
        QVERIFY(modal);
        QCOMPARE(loggedWhileOpen, QStringList{"bell=成功完成"});
        QVERIFY(m_window->isVisible());
    }

    // The shutdown question stays open, unanswered, while a restart slot comes due: the
    // restart command runs and asks too, and a plan due meanwhile plays. Answered later, No to
    // the restart aborts it; No to the shutdown, which the restart replaced, does nothing.
    void shutdownQuestionOpenWhileRestartComesDue() {
        QVERIFY(IniWriteString(kMainSection, "Shutdown1", "1", kConfigFileName));
        QVERIFY(IniWriteString(kMainSection, "ShutTime1", "08:00:01", kConfigFileName));
        QVERIFY(IniWriteString(kMainSection, "Restart2", "1", kConfigFileName));
        QVERIFY(IniWriteString(kMainSection, "RestTime2", "08:00:04", kConfigFileName));
        insertPlan(KindText(PlanKind::Day), "bell", "08:00:02", "08:00:30", kBell);
        startAt(QTime(8, 0, 0, 500));

        QTRY_COMPARE_WITH_TIMEOUT(openBoxes().size(), 1, 5000);
        QMessageBox* shutdownBox = openBoxes().at(0);
        QVERIFY(shutdownBox->text().contains(QStringLiteral("定时关机")));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(m_power.calls, (QStringList{"shutdown", "restart"}), 10000);
        QTRY_COMPARE(openBoxes().size(), 2);
        QCOMPARE(logEntries(), QStringList{"bell=成功完成"});

        QMessageBox* restartBox =
            openBoxes().at(0) == shutdownBox ? openBoxes().at(1) : openBoxes().at(0);
        QVERIFY(restartBox->text().contains(QStringLiteral("定时重启")));
        QCOMPARE(restartBox->textFormat(), Qt::PlainText);
        restartBox->button(QMessageBox::No)->click();
        QCOMPARE(m_power.calls, (QStringList{"shutdown", "restart", "abort"}));
        shutdownBox->button(QMessageBox::No)->click();
        QCOMPARE(m_power.calls, (QStringList{"shutdown", "restart", "abort"}));
        QTRY_VERIFY(openBoxes().isEmpty());
    }

    // The stop button silences the plan at once; it keeps the head until its end time, then
    // ends as stopped by the user, and the plan waiting behind it starts.
    void stoppedPlanGivesWayAtItsEnd() {
        insertPlan(KindText(PlanKind::Day), "long", "08:00:00", "08:00:03", kLong);
        insertPlan(KindText(PlanKind::Day), "bell", "08:00:01", "08:00:30", kBell);
        startAt(QTime(7, 59, 59, 700));
        auto* stop = m_window->findChild<QPushButton*>(QStringLiteral("btnStop"));
        QTRY_VERIFY_WITH_TIMEOUT(stop->isEnabled(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->lists().playing.RowCount(), 2, 5000);
        stop->click();
        QVERIFY(!m_audio.isOpen());
        QTest::qWait(500);
        QCOMPARE(m_window->lists().playing.GetCell(kPlanCellStatus, 0),
                 StatusText(Status::Playing));
        QVERIFY(logEntries().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(logEntries(), QStringList{"long=用户终止播放"}, 5000);
        QVERIFY(m_clock->now().time() >= QTime(8, 0, 3));
        QTRY_COMPARE_WITH_TIMEOUT(logEntries(), (QStringList{"long=用户终止播放", "bell=成功完成"}),
                                  5000);
    }
};

QTEST_MAIN(tst_Unattended)
#include "tst_Unattended.moc"
