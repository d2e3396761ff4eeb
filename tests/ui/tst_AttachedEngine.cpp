// Windows attached to a windowless engine that runs as its own process: a plan changed there is
// in the engine's schedule when the command returns, or the window says it is not; "停止所选计划"
// names the queue entry, not its row; the window shows the engine's statuses and messages, says
// that it is attached, and closing it leaves the engine ringing.

#include "EditorFixture.h"
#include "Mp3Fixture.h"
#include "TestDatabase.h"
#include "UiPrompter.h"
#include "core/PlaybackFixture.h"
#include "core/model/StoredText.h"
#include "core/storage/SqliteHelper.h"
#include "platform/EngineInterface.h"
#include "platform/EngineLink.h"
#include "ui/GridTreeView.h"
#include "ui/MessagePanel.h"
#include "ui/SilentOutputs.h"
#include "ui/ufrmEditDay.h"
#include "ui/ufrmEditDayRule.h"
#include "ui/ufrmEditHoliday.h"
#include "ui/ufrmEditOnce.h"
#include "ui/ufrmMain.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <memory>

#include <signal.h>

namespace {

const QString kNotConfirmed =
    QStringLiteral("后台服务没有确认这次更改已进入播放计划。更改已保存在数据文件中，"
                   "后台服务可能仍按原来的计划播放。");

QString timeText(const QTime& t) {
    return t.toString(QStringLiteral("HH:mm:ss"));
}

// The status command's line that names a plan as the next one.
QString nextPlanLine(const QTime& begin, const QString& type, const QString& name) {
    return QStringLiteral("下一个计划:\t%1\t%2\t%3").arg(timeText(begin), type, name);
}

int rowOf(const TVirtualTreeAdapter& list, const QString& name) {
    for (int row = 0; row < list.RowCount(); ++row)
        if (list.GetCell(kPlanCellName, row) == name)
            return row;
    return -1;
}

// Whether the engine's queue head plays (or is paused or stopped by the buttons).
bool playing(const EngineClient& client) {
    const PlayerPanel panel = client.replica()->playerPanel();
    return panel.planActive() || panel.hold() != PlayerHoldEnum::NotHeld;
}

// Runs a menu item of the window as a click on it does.
bool trigger(QWidget& window, const char* menu, const QString& item) {
    auto* m = window.findChild<QMenu*>(QLatin1String(menu));
    QAction* action = m ? m->findChild<QAction*>(item) : nullptr;
    if (!action)
        return false;
    action->trigger();
    return true;
}

} // namespace

class TestAttachedEngine : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    QString m_bell; // one second
    QString m_long; // thirty seconds

    static QString programPath() {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("../timingplaymusic");
    }

    QProcessEnvironment environment(const QString& dataDir) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.insert("TIMINGPLAY_DATA_DIR", dataDir);
        env.insert("HOME", m_home.path());
        env.insert("XDG_RUNTIME_DIR", m_home.filePath("runtime"));
        env.insert("XDG_CONFIG_HOME", m_home.filePath("config"));
        env.insert("SDL_AUDIODRIVER", "dummy");
        return env;
    }

    // The status command's output; empty when no engine answered.
    QString status(const QString& dataDir) {
        QProcess process;
        process.setProcessEnvironment(environment(dataDir));
        process.start(programPath(), {"--status"});
        if (!process.waitForFinished(10000) || process.exitCode() != 0)
            return {};
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // Starts the windowless engine on the folder and waits until it answers.
    bool startEngine(QProcess& engine, const QString& dataDir) {
        CloseAllDatabases(); // the plans stored before are in the file
        engine.setProcessEnvironment(environment(dataDir));
        engine.start(programPath(), {"--headless"});
        if (!engine.waitForStarted(5000))
            return false;
        for (int tries = 0; tries < 50; ++tries) {
            if (!status(dataDir).isEmpty())
                return true;
            QTest::qWait(200);
        }
        return false;
    }

    static void stopEngine(QProcess& engine) {
        engine.terminate();
        engine.waitForFinished(10000);
    }

    // A window attached to the engine of the data folder this process uses.
    struct Window {
        SystemClock clock;
        SilentAudioOutput audio;
        NoPowerControl power;
        std::unique_ptr<TfrmMain> window;
        bool open(EngineClient& client, Prompter& prompter) {
            window = std::make_unique<TfrmMain>(clock, audio, power, TestDb(), prompter, client);
            window->resize(1024, 700);
            window->show();
            return window->isAttached() && QTest::qWaitForWindowExposed(window.get());
        }
    };

private slots:
    void initTestCase() {
        if (!Mp3Fixture::missingTools().isEmpty())
            QSKIP("sox and lame are needed to make the music");
        if (QTime::currentTime() > QTime(23, 45, 0))
            QSKIP("too close to midnight for plans due in the next minutes");
        const QString runtime = m_home.filePath("runtime");
        QVERIFY(QDir().mkpath(runtime));
        QVERIFY(
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        QString error;
        QVERIFY2(Mp3Fixture::synth(m_home.path(), "bell.mp3", {"synth", "1", "sine", "440"},
                                   {"-b", "64"}, &error),
                 qPrintable(error));
        QVERIFY2(Mp3Fixture::synth(m_home.path(), "long.mp3", {"synth", "30", "sine", "330"},
                                   {"-b", "64"}, &error),
                 qPrintable(error));
        m_bell = m_home.filePath("bell.mp3");
        m_long = m_home.filePath("long.mp3");
    }

    void cleanup() {
        CloseAllDatabases();
        SetDataFolderOverride(QString());
    }

    // A plan added, modified, disabled or deleted, or a holiday or rule added, in the attached
    // window: the status command names the plan as the next one right after (or no longer
    // does), and at its second it plays and is logged, or nothing happens at all. The engine's
    // own status write of a one-time plan that played reaches the window's list.
    void changeInWindowIsInTheSchedule_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("plays");
        QTest::newRow("added one-time plan") << "add"
                                             << "Once" << true;
        QTest::newRow("modified daily plan") << "modify"
                                             << "Day" << true;
        QTest::newRow("disabled one-time plan") << "disable"
                                                << "Once" << false;
        QTest::newRow("deleted daily plan") << "delete"
                                            << "Day" << false;
        QTest::newRow("holiday added for today") << "holiday"
                                                 << "Day" << false;
        QTest::newRow("special schedule added for today") << "rule"
                                                          << "Day" << false;
    }
    void changeInWindowIsInTheSchedule() {
        QFETCH(QString, action);
        QFETCH(QString, kind);
        QFETCH(bool, plays);
        const bool once = kind == "Once";
        const PlanKind planKind = once ? PlanKind::Once : PlanKind::Day;
        const QString type = KindText(planKind);
        const QString name = QStringLiteral("T1");
        const QString playDate =
            once ? QDate::currentDate().toString("yyyy-MM-dd") : QStringLiteral("每天");

        QTemporaryDir data;
        SetDataFolderOverride(data.path());
        // Plans to modify are stored due in ten minutes, plans to take away due soon.
        QTime begin = QTime::currentTime().addSecs(action == "modify" ? 600 : 14);
        if (action != "add") {
            StoredPlan plan{planKind, name, playDate, timeText(begin), timeText(begin.addSecs(60)),
                            m_bell};
            QVERIFY(StorePlan(plan) > 0);
        }
        QProcess engine;
        QVERIFY(startEngine(engine, data.path()));
        if (!plays) // the engine has it in its schedule
            QVERIFY(status(data.path()).contains(nextPlanLine(begin, type, name)));
        EngineClient client;
        QString error;
        QVERIFY2(client.connectTo(data.path(), 5000, &error), qPrintable(error));
        UiPrompter prompter;
        Window w;
        QVERIFY(w.open(client, prompter));
        TfrmMain& window = *w.window;
        TVirtualTreeAdapter& list = window.lists().ForKind(planKind);
        auto* view = window.findChild<GridTreeView*>(QStringLiteral("vst") + kind);
        QVERIFY(view);
        const QByteArray menu = ("pm" + kind).toLatin1();

        if (action == "add" || action == "modify") {
            begin = QTime::currentTime().addSecs(6);
            if (action == "add") {
                QVERIFY(trigger(window, menu, "mniNAdd" + kind));
            } else {
                view->setCurrentIndex(view->model()->index(rowOf(list, name), 0));
                QVERIFY(trigger(window, menu, "mniEdit" + kind));
            }
            TfrmEditMaster* editor =
                once ? static_cast<TfrmEditMaster*>(window.findChild<TfrmEditOnce*>())
                     : window.findChild<TfrmEditDay*>();
            QVERIFY(editor && editor->isVisible());
            if (action == "add") {
                child<QLineEdit>(editor, "edtPlanName")->setText(name);
                child<QDateEdit>(editor, "deDate")->setDate(QDate::currentDate());
                child<QLineEdit>(editor, "edtMusicUrl")->setText(m_bell);
            }
            setTime(editor, "cbbBegin", timeText(begin));
            setTime(editor, "cbbEnd", timeText(begin.addSecs(60)));
            editor->okButton()->click();
        } else if (action == "holiday") {
            QVERIFY(trigger(window, "pmHoliday", "mniAddHoliday"));
            auto* editor = window.findChild<TfrmEditHoliday*>();
            QVERIFY(editor && editor->isVisible());
            child<QLineEdit>(editor, "edtHolidayName")->setText(QStringLiteral("运动会"));
            child<QDateEdit>(editor, "deBeginDate")->setDate(QDate::currentDate());
            child<QDateEdit>(editor, "deEndDate")->setDate(QDate::currentDate());
            editor->okButton()->click();
        } else if (action == "rule") {
            // A day of another schedule: the regular daily plan is held back.
            QVERIFY(trigger(window, "pmRule", "mniAddRule"));
            auto* editor = window.findChild<TfrmEditDayRule*>();
            QVERIFY(editor && editor->isVisible());
            child<QLineEdit>(editor, "edtRuleName")->setText(QStringLiteral("期末"));
            auto* kinds = child<QComboBox>(editor, "cbbRuleKind");
            kinds->setCurrentIndex(kinds->findText(QStringLiteral("特殊作息")));
            child<QDateEdit>(editor, "deBeginDate")->setDate(QDate::currentDate());
            child<QDateEdit>(editor, "deEndDate")->setDate(QDate::currentDate());
            child<QComboBox>(editor, "cbbRuleSchedule")->setEditText(QStringLiteral("考试"));
            editor->okButton()->click();
        } else {
            view->setCurrentIndex(view->model()->index(rowOf(list, name), 0));
            QVERIFY(
                trigger(window, menu, (action == "disable" ? "mniDisable" : "mniDelete") + kind));
        }
        QVERIFY2(prompter.errors.isEmpty(), qPrintable(prompter.errors.join('\n')));

        // Right after the command, the engine's schedule has the change.
        const QString after = status(data.path());
        QVERIFY2(after.contains(nextPlanLine(begin, type, name)) == plays, qPrintable(after));
        if (action == "holiday")
            QVERIFY2(after.contains(QStringLiteral("今天是节假日“运动会”")), qPrintable(after));
        QVERIFY(QTime::currentTime() < begin);
        if (plays) {
            QTRY_COMPARE_WITH_TIMEOUT(LogEntries(), QStringList{name + QStringLiteral("=成功完成")},
                                      10000);
            if (once) // the engine's status write, in this window's list
                QTRY_COMPARE_WITH_TIMEOUT(list.GetCell(kPlanCellStatus, rowOf(list, name)),
                                          StatusText(Status::Done), 5000);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QTime::currentTime() > begin.addSecs(3), 20000);
            QCOMPARE(LogEntries(), QStringList());
            QVERIFY(!playing(client));
        }
        stopEngine(engine);
    }

    // S1 plays, S2 and S3 wait. S2's row is chosen while S1 plays, and the command reaches the
    // engine only after S1 has ended and the queue moved on: exactly S2 is stopped.
    void stopNamesTheQueueEntry() {
        QTemporaryDir data;
        SetDataFolderOverride(data.path());
        const QTime begin = QTime::currentTime().addSecs(8);
        for (const char* name : {"S1", "S2", "S3"}) {
            const int length = QByteArray(name) == "S1" ? 3 : 60;
            StoredPlan plan{
                PlanKind::Day,   QString::fromLatin1(name),       QStringLiteral("每天"),
                timeText(begin), timeText(begin.addSecs(length)), m_long};
            QVERIFY(StorePlan(plan) > 0);
        }
        QProcess engine;
        QVERIFY(startEngine(engine, data.path()));
        EngineClient client;
        QString error;
        QVERIFY2(client.connectTo(data.path(), 5000, &error), qPrintable(error));
        UiPrompter prompter;
        Window w;
        QVERIFY(w.open(client, prompter));
        TfrmMain& window = *w.window;
        const TVirtualTreeAdapter& queue = window.lists().playing;
        QTRY_COMPARE_WITH_TIMEOUT(
            QueueRows(queue),
            (QStringList{"每天/S1/正在播放", "每天/S2/等待播放", "每天/S3/等待播放"}), 15000);
        auto* view = window.findChild<GridTreeView*>("vstPlaying");
        QVERIFY(view);
        view->setCurrentIndex(view->model()->index(1, 0));
        QCOMPARE(queue.GetCell(kPlanCellName, view->focusedRow()), QStringLiteral("S2"));

        // This window hears nothing while S1 ends (at its end time) and S2 starts.
        QThread::msleep(qMax(0, QTime::currentTime().msecsTo(begin.addMSecs(5500))));
        QVERIFY(trigger(window, "pmPlaying", "mniStopThisPlan"));
        QVERIFY2(prompter.boxes().isEmpty(), qPrintable(prompter.boxes().join('\n')));

        QTRY_COMPARE_WITH_TIMEOUT(LogEntries(), (QStringList{"S1=成功完成", "S2=用户终止播放"}),
                                  5000);
        QTRY_COMPARE_WITH_TIMEOUT(QueueRows(queue), QStringList{"每天/S3/正在播放"}, 5000);
        QVERIFY(playing(client));
        QCOMPARE(client.replica()->queue().first().name(), QStringLiteral("S3"));
        stopEngine(engine);
    }

    // The engine's open messages are listed in the attached window; dismissed there, they are
    // dismissed in the engine. The window says it is attached, and closing it asks about the
    // window alone: the engine runs on.
    void windowShowsTheEnginesMessages() {
        QTemporaryDir data;
        SetDataFolderOverride(data.path());
        const QTime begin = QTime::currentTime().addSecs(600);
        StoredPlan broken{
            PlanKind::Day,   QStringLiteral("坏文件计划"), QStringLiteral("每天"),
            timeText(begin), timeText(begin.addSecs(60)),  QDir(data.path()).filePath("gone.mp3")};
        QVERIFY(StorePlan(broken) > 0);
        QProcess engine;
        QVERIFY(startEngine(engine, data.path()));
        EngineClient client;
        QString error;
        QVERIFY2(client.connectTo(data.path(), 5000, &error), qPrintable(error));
        // Checked ahead at start-up: its music file is missing.
        QTRY_COMPARE_WITH_TIMEOUT(client.replica()->messages().size(), 1, 5000);

        UiPrompter prompter;
        Window w;
        QVERIFY(w.open(client, prompter));
        TfrmMain& window = *w.window;
        auto* panel = window.findChild<MessagePanel*>("pnlMessages");
        QVERIFY(panel);
        auto* messages = panel->findChild<QTreeWidget*>("lstMessages");
        QTRY_COMPARE_WITH_TIMEOUT(messages->topLevelItemCount(), 1, 5000);
        QVERIFY(panel->isVisible());
        QVERIFY2(messages->topLevelItem(0)->text(MessagePanel::ColumnText).contains("坏文件计划"),
                 qPrintable(messages->topLevelItem(0)->text(MessagePanel::ColumnText)));
        QCOMPARE(messages->topLevelItem(0)->text(MessagePanel::ColumnCount), QStringLiteral("1"));

        messages->topLevelItem(0)->setSelected(true);
        child<QPushButton>(panel, "btnDismissMessage")->click();
        QTRY_VERIFY_WITH_TIMEOUT(client.replica()->messages().isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isVisible(), 5000);

        const QString attached = QStringLiteral("已连接到后台服务（数据文件夹 %1）")
                                     .arg(QDir::toNativeSeparators(data.path()));
        QVERIFY2(window.windowTitle().contains(attached), qPrintable(window.windowTitle()));
        auto* line = window.findChild<QLabel*>("lblAttached");
        QVERIFY(line && line->isVisible() && line->text().startsWith(attached));

        prompter.answers = {false, true};
        QVERIFY(!window.close());
        QVERIFY(window.close());
        QCOMPARE(prompter.questions,
                 QStringList(2, QStringLiteral("是否关闭此窗口？后台服务将继续按计划播放。")));
        w.window.reset();
        QCOMPARE(engine.state(), QProcess::Running);
        QVERIFY(!status(data.path()).isEmpty());
        stopEngine(engine);
    }

    // An engine that does not answer (stopped here): the command returns after a bounded wait
    // and the window says plainly that the change may not be in the schedule. The engine reads
    // the change from the file once it runs again.
    void unansweredChangeIsTold() {
        QTemporaryDir data;
        SetDataFolderOverride(data.path());
        const QTime begin = QTime::currentTime().addSecs(600);
        StoredPlan plan{PlanKind::Once,
                        QStringLiteral("U1"),
                        QDate::currentDate().toString("yyyy-MM-dd"),
                        timeText(begin),
                        timeText(begin.addSecs(60)),
                        m_bell};
        QVERIFY(StorePlan(plan) > 0);
        QProcess engine;
        QVERIFY(startEngine(engine, data.path()));
        EngineClient client;
        QString error;
        QVERIFY2(client.connectTo(data.path(), 5000, &error), qPrintable(error));
        UiPrompter prompter;
        Window w;
        QVERIFY(w.open(client, prompter));
        TfrmMain& window = *w.window;
        auto* view = window.findChild<GridTreeView*>("vstOnce");
        view->setCurrentIndex(view->model()->index(0, 0));

        QCOMPARE(::kill(engine.processId(), SIGSTOP), 0);
        QVERIFY(trigger(window, "pmOnce", "mniDisableOnce"));
        QCOMPARE(prompter.errors, QStringList{kNotConfirmed});
        QCOMPARE(::kill(engine.processId(), SIGCONT), 0);

        QTRY_VERIFY_WITH_TIMEOUT(!status(data.path()).contains(QStringLiteral("U1")), 5000);
        stopEngine(engine);
    }
};

QTEST_MAIN(TestAttachedEngine)
#include "tst_AttachedEngine.moc"
