// A window attached to a windowless engine running as its own process: it shows that engine's
// queue and player panel, its "停止所选计划" stops the plan in the engine, and the engine keeps
// running after the window is gone.

#include "FakeClock.h"
#include "Mp3Fixture.h"
#include "TestDatabase.h"
#include "core/PlaybackFixture.h"
#include "core/model/StoredText.h"
#include "core/storage/SqliteHelper.h"
#include "platform/EngineInterface.h"
#include "platform/EngineLink.h"
#include "ui/GridTreeView.h"
#include "ui/SilentOutputs.h"
#include "ui/ufrmMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs one windowless engine process for the whole test case on a temporary data folder holding
// one daily plan, and waits until that plan should be playing there. The single test connects an
// EngineClient, builds a main window attached to it, checks that the window's queue and
// remaining-time label follow the engine's plan, stops the plan through the queue menu, and
// expects the engine's queue to empty and its log entry to reach the window. After the window is
// destroyed, the engine process must still run and answer the status command. cleanupTestCase
// terminates the engine.
class TestAttachedWindow : public QObject {
    Q_OBJECT
private:
    // Serves as the engine's HOME and the parent of its config folder and of the runtime folder
    // that both processes use.
    QTemporaryDir m_home;
    // The same folder is the data folder of this process, through SetDataFolderOverride, and of
    // the engine, through TIMINGPLAY_DATA_DIR.
    QTemporaryDir m_data;
    // Lives for the whole test case, so the plan started in initTestCase is still playing when the
    // test slot runs.
    QProcess m_engine;
    QString m_plan = QStringLiteral("后台早操音乐");

    static QString programPath() {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../timingplaymusic");
    }

    // Runs the status command under the engine's own environment, so it reaches the same data
    // folder and runtime folder. It returns -1 if the command does not finish within 10 s; a
    // running engine is expected to give 0.
    int statusExitCode() {
        QProcess status;
        status.setProcessEnvironment(m_engine.processEnvironment());
        status.start(programPath(), {"--status"});
        return status.waitForFinished(10000) ? status.exitCode() : -1;
    }

private slots:
    void initTestCase() {
        if (!Mp3Fixture::missingTools().isEmpty())
            QSKIP("sox and lame are needed to make the music");
        // The plan's times are stored as time-of-day text 4 s and 124 s ahead; from 23:59:58, for
        // example, the begin would wrap to 00:00:02.
        if (QTime::currentTime() > QTime(23, 58, 0))
            QSKIP("too close to midnight for a plan due in a few seconds");
        // The runtime folder gets owner-only permissions and is exported before the engine's
        // environment is built below, so the engine inherits the same XDG_RUNTIME_DIR.
        const QString runtime = m_home.filePath("runtime");
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());

        QString error;
        QVERIFY2(Mp3Fixture::synth(m_data.path(), "music.mp3", {"synth", "30", "sine", "330"},
                                   {"-b", "64"}, &error),
                 qPrintable(error));
        // The 4 s lead gives the engine time to start before the plan is due; the end is 120 s
        // later, past every wait in the test.
        const QTime begin = QTime::currentTime().addSecs(4);
        SetDataFolderOverride(m_data.path());
        StoredPlan plan{PlanKind::Day,
                        m_plan,
                        QStringLiteral("每天"),
                        begin.toString("HH:mm:ss"),
                        begin.addSecs(120).toString("HH:mm:ss"),
                        QDir(m_data.path()).filePath("music.mp3")};
        QVERIFY(StorePlan(plan) > 0);
        // Closes this process's database before the engine opens the same file.
        CloseAllDatabases();

        // This is taken after the qputenv above, so it already carries the shared XDG_RUNTIME_DIR.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("TIMINGPLAY_DATA_DIR", m_data.path());
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("SDL_AUDIODRIVER", "dummy");
        m_engine.setProcessEnvironment(env);
        m_engine.start(programPath(), {"--headless"});
        QVERIFY(m_engine.waitForStarted(5000));
        // Waits until 1.5 s past the plan's begin, so the test slot starts with the plan already
        // due in the engine; 15 s is far above the 4 s lead.
        QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime() > begin.addMSecs(1500), 15000);
    }

    void cleanupTestCase() {
        if (m_engine.state() == QProcess::Running) {
            m_engine.terminate();
            m_engine.waitForFinished(10000);
        }
        CloseAllDatabases();
    }

    void windowFollowsAndStopsTheEnginesPlan() {
        EngineClient client;
        QString error;
        QVERIFY2(client.connectTo(m_data.path(), 5000, &error), qPrintable(error));
        // No window is attached to the engine yet; the one built below is the first.
        QVERIFY(!client.replica()->hasWindow());

        SystemClock clock;
        SilentAudioOutput audio;
        NoPowerControl power;
        {
            StderrPrompter prompter;
            TfrmMain window(clock, audio, power, TestDb(), prompter, client);
            QVERIFY(window.isAttached());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));

            // The engine's queue and player panel, in this window.
            const TVirtualTreeAdapter& queue = window.lists().playing;
            QTRY_COMPARE_WITH_TIMEOUT(queue.RowCount(), 1, 5000);
            QCOMPARE(queue.GetCell(kPlanCellName, 0), m_plan);
            QCOMPARE(queue.GetCell(kPlanCellStatus, 0), StatusText(Status::Playing));
            auto* remaining = window.findChild<QLabel*>("lblRemainingTime");
            QVERIFY(remaining);
            // The label leaves zero only once the engine's player panel has reached the window.
            QTRY_VERIFY_WITH_TIMEOUT(remaining->text() != kZeroTime, 5000);

            // "停止所选计划" on the queue row stops the plan in the engine.
            auto* view = window.findChild<GridTreeView*>("vstPlaying");
            QVERIFY(view);
            view->setCurrentIndex(view->model()->index(0, 0));
            auto* menu = window.findChild<QMenu*>("pmPlaying");
            QVERIFY(menu);
            // The action is found by its shown text, so the item a user clicks is the one tested.
            QAction* stop = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("停止所选计划"))
                    stop = action;
            QVERIFY(stop);
            stop->trigger();
            // The queue row disappearing shows that the engine's queue change came back to the
            // window.
            QTRY_COMPARE_WITH_TIMEOUT(queue.RowCount(), 0, 5000);
            QTRY_VERIFY_WITH_TIMEOUT(!client.replica()->playerPanel().planActive() &&
                                         client.replica()->queue().isEmpty(),
                                     5000);
            // The run log the engine wrote reaches this window's log list.
            const TVirtualTreeAdapter& log = window.lists().log;
            QTRY_VERIFY_WITH_TIMEOUT(log.RowCount() >= 1, 5000);
        }
        // Exactly one run-log entry, recording a stop by the user, and no completed run.
        QCOMPARE(LogEntries(), QStringList{m_plan + QStringLiteral("=用户终止播放")});
        // The window is gone; the engine runs on.
        QCOMPARE(m_engine.state(), QProcess::Running);
        // Exit code 0 from the status command means the engine still answers after the window
        // closed.
        QCOMPARE(statusExitCode(), 0);
    }
};

QTEST_MAIN(TestAttachedWindow)
#include "tst_AttachedWindow.moc"
