/*
 * Drives the main window through Qt Test, using fakes for the clock, audio output and power
 * control, and a fresh data folder and test database for each test function. initTestCase moves
 * HOME, the XDG folders and PATH below a temporary home and routes the opened URL schemes to
 * UrlCatcher, so pages are recorded instead of launched; cleanupTestCase undoes this. Each test
 * seeds rows with insertPlan, insertLog, InsertSQL or INI writes before calling shownWindow,
 * because the window loads its lists only when it is shown. child finds controls by object name on
 * the window and then on its engine, where the timers live. cleanup destroys the window before it
 * closes the databases and drops the prompter and data folder.
 */
#include "FakeAudioOutput.h"
#include "FakeClock.h"
#include "FakePower.h"
#include "Mp3Fixture.h"
#include "TestDatabase.h"
#include "UiPrompter.h"
#include "core/model/RunLog.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanData.h"
#include "core/playback/Player.h"
#include "core/schedule/PowerControl.h"
#include "core/schedule/ShutdownTick.h"
#include "core/storage/DataFolder.h"
#include "core/storage/IniHelper.h"
#include "core/storage/SqliteHelper.h"
#include "platform/EngineStatus.h"
#include "ui/GridTreeView.h"
#include "ui/NextPlanPanel.h"
#include "ui/ufrmImportPreview.h"
#include "ui/ufrmMain.h"
#include "ui/ufrmPreview.h"
#include "ui/ufrmSetting.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSize>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Music path that every seeded plan and log row points at; init gives it a fake length of 90,000
// ms, which the player panel shows as 00:01:30.
const QString kMusic = QStringLiteral("/music/bell.mp3");

// Adds one row to tb_Plan through the open test database, with kMusic and unlimited limit dates;
// PlayDate is the every-day text whatever type is passed. Callers pass a window such as 07:00:00
// to 23:00:00 when a one-time plan must be due at the clock's 08:00.
void insertPlan(const QString& type, const QString& status, const QString& name,
                const QString& begin = "09:00:00", const QString& end = "09:05:00") {
    QVERIFY(InsertSQL(SqlLines({" insert into tb_Plan (PlanType, Status, PlanName, PlayDate, "
                                "BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate)",
                                " values (?,?,?,?,?,?,?,?,?)"}),
                      {type, status, name, QStringLiteral("每天"), begin, end, kMusic,
                       UnlimitedText(), UnlimitedText()}));
}

// Adds a finished daily plan to tb_Log with the given CreateTime; tests put one stamp on the
// clock's day and one on the day before, to tell the today and all-log filters apart.
void insertLog(const QString& stamp, const QString& name) {
    QVERIFY(InsertSQL(SqlLines({" insert into tb_Log (CreateTime, PlanType, Status, PlanName, "
                                "PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate, "
                                "LimitEndDate)",
                                " values (?,?,?,?,?,?,?,?,?,?)"}),
                      {stamp, KindText(PlanKind::Day), StatusText(Status::Done), name,
                       QStringLiteral("每天"), "07:00:00", "07:01:00", kMusic, UnlimitedText(),
                       UnlimitedText()}));
}

// Receives the addresses the main menu opens instead of a browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every URL handed to QDesktopServices for a registered scheme, in call order; init empties
    // it.
    QList<QUrl> urls;
public slots:
    // Named as the handler method in initTestCase; it takes a single QUrl so that QDesktopServices
    // can call it.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// Builds one window per test function; the fields below outlive it, apart from m_data and
// m_prompter, which init creates and cleanup drops.
class TestFrmMain : public QObject {
    Q_OBJECT
private:
    // Fake home for the whole run; the desktop, config and data folders and the hidden PATH entry
    // all sit below it.
    QTemporaryDir m_home;
    // Data folder for one test, installed through SetDataFolderOverride in init, so the database
    // and Config.ini of one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_data;
    // Collects infos, questions and errors and answers questions from its answers list; recreated
    // for each test, so every count starts at zero.
    std::unique_ptr<UiPrompter> m_prompter;
    // Starts the run at 08:00:00 and is moved by set and advance. init does not reset it, so
    // changes carry into later test functions; lowScreenLayout sets 08:00 again before it depends
    // on the time.
    FakeClock m_clock{QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0))};
    // Replaced in init by a default-constructed fake, then given the kMusic length.
    FakeAudioOutput m_audio;
    FakePower m_power;
    // Built by shownWindow or directly by a test, and reset first in cleanup.
    std::unique_ptr<TfrmMain> m_window;
    UrlCatcher m_catcher;
    // PATH as it was before initTestCase hid it; restored at the end of the run and, briefly, in
    // lowScreenLayout for the MP3 tools.
    QByteArray m_path;

    // Builds the window from the fakes and the test database, and connects the prompter to its
    // message centre before show, so messages raised while showing are counted. Showing the window
    // is what triggers the startup load.
    TfrmMain* shownWindow() {
        m_window = std::make_unique<TfrmMain>(m_clock, m_audio, m_power, TestDb(), *m_prompter);
        m_prompter->follow(m_window->messageCenter());
        m_window->show();
        return m_window.get();
    }
    // Looks first among the window's children and then among the engine's, because the timers the
    // tests check are found there; a miss logs a warning and returns null.
    template <typename T> T* child(const char* name) {
        // The window's own controls, or the schedule's timers on its engine.
        T* c = m_window->findChild<T*>(QLatin1String(name));
        if (!c)
            c = m_window->engine().findChild<T*>(QLatin1String(name));
        if (!c)
            qWarning("no child %s", name);
        return c;
    }
    // The launcher test expects files here; init creates the folder for every test because that
    // test deletes it.
    QString desktopFolder() const { return m_home.filePath("Desktop"); }

private slots:
    void initTestCase() {
        // The launcher, the autostart entry and every user folder go below a temporary home.
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toUtf8());
        // Removing the database key variable keeps a value from the calling shell away from the
        // test database.
        qunsetenv("TIMINGPLAY_DB_KEY");
        // Every scheme the menus open goes to UrlCatcher::open, so tests read the addresses from
        // m_catcher.urls and no browser starts.
        for (const char* scheme : {"file", "http", "https", "tencent"})
            QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
        // No desktop opener on the path: pages go through Qt's services, that is to the catcher.
        m_path = qgetenv("PATH");
        qputenv("PATH", m_home.filePath("no-opener").toUtf8());
    }
    // Removes the handlers, which point at a member of this object, and restores PATH.
    void cleanupTestCase() {
        for (const char* scheme : {"file", "http", "https", "tencent"})
            QDesktopServices::unsetUrlHandler(scheme);
        qputenv("PATH", m_path);
    }
    // Runs before each test function: a fresh data folder and prompter, a fake output whose only
    // known length is the 90 s of kMusic, an empty URL list and the desktop folder.
    void init() {
        m_data = std::make_unique<QTemporaryDir>();
        SetDataFolderOverride(m_data->path());
        m_prompter = std::make_unique<UiPrompter>();
        m_audio = FakeAudioOutput();
        m_audio.lengths.insert(kMusic, 90'000);
        m_catcher.urls.clear();
        QDir().mkpath(desktopFolder());
    }
    // The window is destroyed first because it was given the prompter by reference and uses the
    // databases; the databases close before the override is cleared and their folder is deleted.
    void cleanup() {
        m_window.reset();
        CloseAllDatabases();
        m_prompter.reset();
        SetDataFolderOverride({});
        m_data.reset();
    }

    // Checks the title, the six tab pages in order with their captions and object names, the label
    // and group-box texts, the button tags and states, the slider ranges, and that the named
    // panels and popup menus exist.
    void captionsAndNames() {
        shownWindow();
        QCOMPARE(m_window->windowTitle(), QStringLiteral("澄岚定时播放音乐软件 V2017.6"));
        auto* tabs = child<QTabWidget>("pgcPlan");
        QVERIFY(tabs);
        const QStringList captions = {"【一次性定时播放(不受节假日禁播影响)】",
                                      "【每天定时播放】",
                                      "【每周定时播放】",
                                      "【每月定时播放】",
                                      "〖节假日禁播〗",
                                      "〖调休与特殊作息〗"};
        const QStringList pages = {"tbshtOnce",  "tbshtDay",     "tbshtWeek",
                                   "tbshtMonth", "tbshtHoliday", "tbshtRule"};
        QCOMPARE(tabs->count(), 6);
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(tabs->tabText(i), captions[i]);
            QCOMPARE(tabs->widget(i)->objectName(), pages[i]);
        }
        const QList<std::pair<const char*, QString>> labels = {
            {"lblPlanTip", "↓ 播放计划 (编辑: 请在列表框中点击鼠标右键或双击)"},
            {"lblPlayTip", "↓ 正在执行的计划 (停止: 请在列表框中点击鼠标右键)"},
            {"lblLogTip", "↓ 今天运行日志 (筛选: 请在列表框中点击鼠标右键)"},
            {"lblRemainingPlan", "00:00:00"},
            {"lblAllTime", "00:00:00"},
            {"lblRemainingTime", "00:00:00"},
            {"lblLeft", "左声道"},
            {"lblRight", "右声道"}};
        for (const auto& [name, text] : labels)
            QCOMPARE(child<QLabel>(name)->text(), text);
        const QList<std::pair<const char*, QString>> boxes = {
            {"gbTime", "当前时间"},
            {"gbPlay", "播放控制"},
            {"gbRemainingPlan", "当前计划－结束时间"},
            {"gbAllTime", "当前音乐－持续时间"},
            {"gbRemainingTime", "当前音乐－剩余时间"}};
        for (const auto& [name, text] : boxes)
            QCOMPARE(child<QGroupBox>(name)->title(), text);
        QCOMPARE(child<QPushButton>("btnSetting")->text(), QStringLiteral("系统设置"));
        // Play, pause and stop carry tags 1, 2 and 3 in that order and start disabled, since the
        // database is empty and nothing plays.
        int tag = 1;
        for (const char* name : {"btnPlay", "btnPause", "btnStop"}) {
            auto* b = child<QPushButton>(name);
            QCOMPARE(b->property("tag").toInt(), tag++);
            QVERIFY(!b->isEnabled());
        }
        // Both channel sliders span 0 to 255; volumeRemembered maps them onto the 16-bit channels
        // of the stored volume.
        for (const auto& [name, tip] : {std::pair{"trckbrLeft", QStringLiteral("调整左声道")},
                                        std::pair{"trckbrRight", QStringLiteral("调整右声道")}}) {
            auto* s = child<QSlider>(name);
            QCOMPARE(s->minimum(), 0);
            QCOMPARE(s->maximum(), 255);
            QCOMPARE(s->toolTip(), tip);
        }
        // These are searched on the window alone, not through child, so they must belong to the
        // window itself.
        for (const char* name : {"grpSide", "grpMain", "spltr1", "spltr2", "pnlTime"})
            QVERIFY2(m_window->findChild<QWidget*>(name), name);
        for (const char* name :
             {"pmOnce", "pmDay", "pmWeek", "pmMonth", "pmHoliday", "pmRule", "pmPlaying", "pmLog"})
            QVERIFY2(m_window->findChild<QMenu*>(name), name);
    }

    // "备份" writes a copy the person names; "恢复" checks a file, asks, puts the copy back and
    // reads every list again; a cancelled choice or a "no" changes nothing.
    void backupAndRestoreFromTheMenu() {
        // One plan is stored before the window opens, so the backup holds exactly one daily plan.
        insertPlan(KindText(PlanKind::Day), StatusText(Status::Enabled), "早操");
        TfrmMain* window = shownWindow();
        const QString copy = QDir(m_data->path()).filePath("copy.dll");
        QString chosen = copy;
        QList<bool> asked;
        // The chooser returns whatever chosen holds when it is called and records whether a save
        // (true) or an open (false) dialog was asked for; an empty chosen acts as a cancelled
        // dialog.
        window->setFileChooser([&](bool save, const QString&) {
            asked << save;
            return chosen;
        });
        // Backup asks for one save dialog and reports the native path of the copy.
        child<QAction>("mniBackup")->trigger();
        QCOMPARE(asked, QList<bool>{true});
        QCOMPARE(m_prompter->infos,
                 QStringList{QStringLiteral("已备份到 %1").arg(QDir::toNativeSeparators(copy))});
        QVERIFY(QFileInfo(copy).isFile());

        // A second plan, added after the backup and reloaded into the engine, gives two rows, so a
        // restore shows as a drop back to one.
        insertPlan(KindText(PlanKind::Day), StatusText(Status::Enabled), "午休");
        window->engine().ReloadPlans();
        QCOMPARE(window->lists().day.RowCount(), 2);

        // The prompter answers the confirmation with no: one question is asked and the list stays
        // at two rows.
        m_prompter->answers = {false};
        child<QAction>("mniRestore")->trigger();
        QCOMPARE(window->lists().day.RowCount(), 2);
        // With chosen empty, no question follows and the question count stays at one.
        chosen.clear(); // cancelled
        child<QAction>("mniRestore")->trigger();
        QCOMPARE(m_prompter->questions.size(), 1);

        // Config.ini is no backup, so it is refused with an error before any question is asked.
        chosen = QDir(m_data->path()).filePath("Config.ini"); // no copy
        child<QAction>("mniRestore")->trigger();
        QCOMPARE(m_prompter->errors.size(), 1);
        QVERIFY(m_prompter->errors[0].startsWith(QStringLiteral("备份文件无法使用")));
        QCOMPARE(m_prompter->questions.size(), 1);

        // A valid copy with a yes brings the second question, the restore message and lists reread
        // from the copy, leaving only the plan stored before the backup.
        chosen = copy;
        m_prompter->infos.clear();
        m_prompter->answers = {true};
        child<QAction>("mniRestore")->trigger();
        QCOMPARE(m_prompter->questions.size(), 2);
        QCOMPARE(m_prompter->infos,
                 QStringList{QStringLiteral("已从 %1 恢复").arg(QDir::toNativeSeparators(copy))});
        QCOMPARE(window->lists().day.RowCount(), 1);
        QCOMPARE(window->lists().day.At(0).name, QStringLiteral("早操"));
    }

    // "导入校历…" shows the file's rows, lets the operator change what each becomes and the
    // make-up day's weekday, writes nothing until 确定; "导出CSV…" and "导入CSV…" find every row
    // there already; a file that is no calendar is refused with a message.
    void importAndExportFromTheMenu() {
        TfrmMain* window = shownWindow();
        // A holiday on the calendar file's first date exists before the import, so its row must
        // read as already present.
        QVERIFY(InsertSQL(
            QStringLiteral("insert into tb_Holiday (HolidayName, Status, BeginDate, "
                           "EndDate) values (?,?,?,?)"),
            {QStringLiteral("元旦"), StatusText(Status::Enabled), "2026-01-01", "2026-01-01"}));
        window->engine().ReloadPlans();
        const QString ics = QDir(m_data->path()).filePath("2026.ics");
        QFile f(ics);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Four events: the holiday that already exists, a rest block given by DTSTART and DTEND, a
        // make-up working day, and a day whose summary has no rest or work word.
        f.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
                "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20260101\r\nSUMMARY:元旦 休\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20261001\r\nDTEND;VALUE=DATE:20261008\r\n"
                "SUMMARY:国庆节 休\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20261010\r\nSUMMARY:国庆节 班\r\nEND:VEVENT\r\n"
                "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20260910\r\nSUMMARY:教师节\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n");
        f.close();
        QString chosen = ics;
        QList<bool> asked;
        window->setFileChooser([&](bool save, const QString&) {
            asked << save;
            return chosen;
        });
        // The preview is a direct child of the window and is looked up anew each time, because it
        // goes away after closing; QTRY_VERIFY(!preview()) waits for that.
        const auto preview = [window] {
            return window->findChild<TfrmImportPreview*>(QString(), Qt::FindDirectChildrenOnly);
        };

        child<QAction>("mniImportCalendar")->trigger();
        TfrmImportPreview* dialog = preview();
        QVERIFY(dialog);
        auto* table = dialog->findChild<QTableWidget*>("tblRows");
        // One table row per event, in file order; column 1 holds the name and column 6 what the
        // import will do with the row.
        QCOMPARE(table->rowCount(), 4);
        const auto cell = [table](int row, int column) { return table->item(row, column)->text(); };
        // The per-row combo boxes are named cbKind and cbWeekday plus the row number; a row
        // without a weekday box gives null.
        const auto kind = [dialog](int row) {
            return dialog->findChild<QComboBox*>(QStringLiteral("cbKind%1").arg(row));
        };
        const auto weekday = [dialog](int row) {
            return dialog->findChild<QComboBox*>(QStringLiteral("cbWeekday%1").arg(row));
        };
        // 元旦 is there already: greyed, not to be changed.
        QCOMPARE(cell(0, 1), QStringLiteral("元旦"));
        QCOMPARE(cell(0, 6), QStringLiteral("已存在"));
        QVERIFY(!kind(0)->isEnabled());
        QCOMPARE(cell(1, 1), QStringLiteral("国庆节"));
        QCOMPARE(cell(1, 6), QStringLiteral("将添加"));
        QVERIFY(!weekday(1)); // a holiday runs as no weekday
        QCOMPARE(kind(2)->currentText(), QStringLiteral("调休上班"));
        QCOMPARE(weekday(2)->currentText(), QStringLiteral("周三")); // nearest rest weekday
        QVERIFY(weekday(2)->isEnabled());
        QCOMPARE(kind(3)->currentText(), QStringLiteral("不导入"));
        QCOMPARE(cell(3, 6), QStringLiteral("不导入"));

        // Weekday index 4 is stored as weekday 5 below, so the index runs one below the stored
        // weekday. Kind index 0 makes a holiday and index 2 leaves the row out.
        weekday(2)->setCurrentIndex(4); // 周五
        kind(3)->setCurrentIndex(0);    // 教师节 as a holiday
        QCOMPARE(cell(3, 6), QStringLiteral("将添加"));
        kind(1)->setCurrentIndex(2);                     // 国庆节 left out
        QCOMPARE(window->lists().holiday.RowCount(), 1); // nothing written yet
        // Only OK writes: the new holiday and the make-up rule, two rows, while the excluded and
        // existing rows are skipped.
        QTest::mouseClick(dialog->findChild<QPushButton*>("btnOk"), Qt::LeftButton);
        QCOMPARE(m_prompter->infos, QStringList{QStringLiteral("已添加 2 条。")});
        QCOMPARE(window->lists().holiday.RowCount(), 2);
        QCOMPARE(window->lists().holiday.At(1).name, QStringLiteral("教师节"));
        QCOMPARE(window->lists().rules.RowCount(), 1);
        QCOMPARE(window->lists().rules.At(0).weekday, 5);
        // The dialog closes itself after OK.
        QTRY_VERIFY(!preview());

        // 取消 writes nothing.
        child<QAction>("mniImportCalendar")->trigger();
        QVERIFY(preview());
        QTest::mouseClick(preview()->findChild<QPushButton*>("btnCancel"), Qt::LeftButton);
        QTRY_VERIFY(!preview());
        QCOMPARE(window->lists().holiday.RowCount(), 2);

        // Export writes every holiday and rule to CSV. Importing the same file lists the two
        // holidays and one rule, all marked present, so OK stays disabled.
        const QString csv = QDir(m_data->path()).filePath("all.csv");
        chosen = csv;
        m_prompter->infos.clear();
        child<QAction>("mniExportCsv")->trigger();
        QCOMPARE(m_prompter->infos,
                 QStringList{QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(csv))});
        child<QAction>("mniImportCsv")->trigger();
        QVERIFY(preview());
        table = preview()->findChild<QTableWidget*>("tblRows");
        QCOMPARE(table->rowCount(), 3);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(table->item(row, 6)->text(), QStringLiteral("已存在"));
        QVERIFY(!preview()->findChild<QPushButton*>("btnOk")->isEnabled());
        preview()->close();
        QTRY_VERIFY(!preview());
        // Dialogs asked for so far: calendar import twice (open), CSV export (save), CSV import
        // (open).
        QCOMPARE(asked, (QList<bool>{false, false, true, false}));

        // A file with no calendar content is refused before any preview appears, and the holiday
        // list stays unchanged.
        QFile junk(QDir(m_data->path()).filePath("junk.ics"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a calendar\n");
        junk.close();
        chosen = junk.fileName();
        child<QAction>("mniImportCalendar")->trigger();
        QVERIFY(!preview());
        QCOMPARE(m_prompter->errors.size(), 1);
        QVERIFY2(m_prompter->errors[0].contains(QStringLiteral("不是 iCalendar 日历文件")),
                 qPrintable(m_prompter->errors[0]));
        QCOMPARE(window->lists().holiday.RowCount(), 2);
    }

    void mainMenuCaptions() {
        shownWindow();
        // The menu bar must be the window's own; it holds eleven top items, four single items
        // followed by seven in a fixed order.
        auto* bar = child<QMenuBar>("mm1");
        QVERIFY(bar);
        QCOMPARE(m_window->menuBar(), bar);
        const QList<QAction*> top = bar->actions();
        QCOMPARE(top.size(), 11);
        QCOMPARE(top[0]->objectName(), QStringLiteral("mniN1"));
        QCOMPARE(top[0]->text(), QStringLiteral("官方网站"));
        QCOMPARE(top[1]->objectName(), QStringLiteral("mniN8"));
        QCOMPARE(top[1]->text(), QStringLiteral("联系客服"));
        QCOMPARE(top[2]->objectName(), QStringLiteral("mniN11"));
        QCOMPARE(top[2]->text(), QStringLiteral("创建桌面快捷方式"));
        QCOMPARE(top[3]->objectName(), QStringLiteral("mniPreview"));
        QCOMPARE(top[3]->text(), QStringLiteral("计划预览"));
        const QStringList names = {"mniCalendar",       "mniBackup",    "mniRestore",
                                   "mniImportCalendar", "mniImportCsv", "mniExportCsv",
                                   "mniUsers"};
        const QStringList texts = {"校历",     "备份",     "恢复", "导入校历…",
                                   "导入CSV…", "导出CSV…", "用户"};
        for (int i = 0; i < names.size(); ++i) {
            QCOMPARE(top[4 + i]->objectName(), names[i]);
            QCOMPARE(top[4 + i]->text(), texts[i]);
        }
        // The second top item carries a submenu with two contact items.
        QVERIFY(top[1]->menu());
        const QList<QAction*> sub = top[1]->menu()->actions();
        QCOMPARE(sub.size(), 2);
        QCOMPARE(sub[0]->objectName(), QStringLiteral("mniN10"));
        QCOMPARE(sub[0]->text(), QStringLiteral("联系【旺旺客服】"));
        QCOMPARE(sub[1]->objectName(), QStringLiteral("mniQQ1"));
        QCOMPARE(sub[1]->text(), QStringLiteral("联系【QQ  客服】"));
        // No caption contains '&', so Qt takes none of them as a mnemonic marker.
        for (QAction* a : top + sub)
            QVERIFY2(!a->text().contains('&'), qPrintable(a->text()));
    }

    // Every list shows its model's columns, hides the hidden ones, and the queue and log
    // carry their popup menus.
    void listsBoundWithColumns() {
        shownWindow();
        PlanLists& lists = m_window->lists();
        // Each view name is paired with the adapter it must show; child searches both the window
        // and the engine.
        const QList<std::pair<const char*, TVirtualTreeAdapter*>> views = {
            {"vstOnce", &lists.once},       {"vstDay", &lists.day},
            {"vstWeek", &lists.week},       {"vstMonth", &lists.month},
            {"vstHoliday", &lists.holiday}, {"vstRules", &lists.rules},
            {"vstPlaying", &lists.playing}, {"vstLog", &lists.log}};
        for (const auto& [name, model] : views) {
            auto* view = child<GridTreeView>(name);
            QVERIFY(view);
            QCOMPARE(view->gridModel(), model);
            QVERIFY(model->ColumnCount() > 0);
            int hidden = 0;
            for (int c = 0; c < model->ColumnCount(); ++c) {
                // A column is hidden in the view exactly when the model marks it invisible, and
                // every header reads the model's column text.
                QCOMPARE(view->isColumnHidden(c), !model->Column(c).visible);
                QCOMPARE(model->headerData(c, Qt::Horizontal).toString(), model->Column(c).text);
                hidden += view->isColumnHidden(c);
            }
            QVERIFY2(hidden > 0, name); // the ID column at least is hidden
        }
        // The playing queue keeps its insertion order while the day list sorts.
        QCOMPARE(lists.playing.IsSort(), false);
        QCOMPARE(lists.day.IsSort(), true);
    }

    void timersNamedAndArmed() {
        shownWindow();
        struct T {
            const char* name;
            int interval;
            bool active;
        };
        // Intervals are in milliseconds; the music count-down runs only while something plays, so
        // it is off at start.
        for (const T& t : {T{"tmrDateTime", 1000, true}, T{"tmrCheckPlan", 333, true},
                           T{"tmrCheckPlaying", 333, true}, T{"tmrMusicPlayTime", 1000, false},
                           T{"tmrShutdown", 1000, true}}) {
            auto* timer = child<QTimer>(t.name);
            QVERIFY2(timer, t.name);
            QCOMPARE(timer->interval(), t.interval);
            QCOMPARE(timer->isActive(), t.active);
        }
        QCOMPARE(child<QTimer>("tmrCheckPlan")->timerType(), Qt::PreciseTimer);
        // After its first tick the plan check is re-armed to just past the next second.
        m_clock.set(QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0, 400)));
        auto* check = child<QTimer>("tmrCheckPlan");
        QTRY_VERIFY(check->interval() != 333);
        QVERIFY2(check->interval() > 590 && check->interval() < 620,
                 qPrintable(QString::number(check->interval())));
        // The clock shows date and time on two lines.
        QTRY_COMPARE(child<QLabel>("pnlTime")->text(), QStringLiteral("2024年05月01日\n08:00:00"));
    }

    // FormShow loads the four plan lists, the holidays, the pending one-time plans into the
    // queue and today's log, selects the first tab, and reads the shutdown slots last.
    void startupLoadsEverything() {
        // Rows are written with the database open and then closed, so the window opens it itself.
        OpenDatabase();
        // Seeds three enabled daily plans, a disabled weekly plan, a monthly plan, a finished and
        // a waiting one-time plan (the waiting one from 07:00 to 23:00, covering 08:00), a holiday
        // covering the clock's day, and log rows for that day and the day before.
        for (int i = 0; i < 3; ++i)
            insertPlan(KindText(PlanKind::Day), StatusText(Status::Enabled),
                       QStringLiteral("早操%1").arg(i));
        insertPlan(KindText(PlanKind::Week), StatusText(Status::Disabled), "周会");
        insertPlan(KindText(PlanKind::Month), StatusText(Status::Enabled), "月检");
        insertPlan(KindText(PlanKind::Once), StatusText(Status::Done), "已完成的一次");
        insertPlan(KindText(PlanKind::Once), StatusText(Status::Waiting), "待播一次", "07:00:00",
                   "23:00:00");
        QVERIFY(InsertSQL(" insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate)"
                          " values (?,?,?,?)",
                          {"劳动节", StatusText(Status::Enabled), "2024-05-01", "2024-05-05"}));
        insertLog("2024-05-01 07:01:00", "今天的");
        insertLog("2024-04-30 07:01:00", "昨天的");
        CloseAllDatabases();
        // Shutdown slot 1 is switched on at 12:00 in Config.ini and must appear in the shutdown
        // tick after show.
        QVERIFY(IniWriteString(kMainSection, "Shutdown1", "1", kConfigFileName));
        QVERIFY(IniWriteString(kMainSection, "ShutTime1", "12:00:00", kConfigFileName));

        m_window = std::make_unique<TfrmMain>(m_clock, m_audio, m_power, TestDb(), *m_prompter);
        m_prompter->follow(m_window->messageCenter());
        // A tab other than the first is selected before show, so the switch back to tab 0 on show
        // can be seen.
        child<QTabWidget>("pgcPlan")->setCurrentIndex(3);
        PlanLists& lists = m_window->lists();
        QCOMPARE(lists.day.RowCount(), 0); // nothing is loaded before the window shows
        m_window->show();

        // Both one-time plans are listed whatever their status, and so is the disabled weekly
        // plan; the waiting one-time plan heads the queue, and the log shows only the clock day's
        // row.
        QCOMPARE(lists.once.RowCount(), 2);
        QCOMPARE(lists.day.RowCount(), 3);
        QCOMPARE(lists.week.RowCount(), 1);
        QCOMPARE(lists.month.RowCount(), 1);
        QCOMPARE(lists.holiday.RowCount(), 1);
        QCOMPARE(lists.holiday.GetCell(kHolidayCellName, 0), QStringLiteral("劳动节"));
        QVERIFY(lists.playing.RowCount() >= 1);
        QCOMPARE(lists.playing.GetCell(kPlanCellName, 0), QStringLiteral("待播一次"));
        QCOMPARE(lists.log.RowCount(), 1);
        QCOMPARE(lists.log.GetCell(5, 0), QStringLiteral("今天的"));
        QCOMPARE(child<QTabWidget>("pgcPlan")->currentIndex(), 0);
        QVERIFY(m_window->shutdownTick().powerSlots().at(0).on); // shutdown 1
        QCOMPARE(m_window->shutdownTick().powerSlots().at(0).time, QTime(12, 0));
        // A clean start raises no message of any kind.
        QVERIFY(m_prompter->all().isEmpty());
    }

    // A database that cannot be read is reported once; the window opens with what loaded.
    void startupErrorsShownOnce_data() {
        // Two ways to break startup: a Data.dll made of 4096 'x' bytes that SQLite rejects, or a
        // valid database without tb_Holiday.
        QTest::addColumn<bool>("corruptFile");
        QTest::newRow("not a database") << true;
        QTest::newRow("holiday table missing") << false;
    }
    void startupErrorsShownOnce() {
        QFETCH(bool, corruptFile);
        if (corruptFile) {
            QFile f(m_data->filePath("Data.dll"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        } else {
            OpenDatabase();
            insertPlan(KindText(PlanKind::Day), StatusText(Status::Enabled), "早操");
            QVERIFY(ExecuteSQL("drop table tb_Holiday"));
            CloseAllDatabases();
        }
        // Restart slot 2 is switched on to show that settings are still read after the failure; it
        // is expected at index 4 of the power slots.
        QVERIFY(IniWriteString(kMainSection, "Restart2", "1", kConfigFileName));
        shownWindow();
        QVERIFY(m_window->isVisible());
        // The error arrives through the event loop; the short wait then checks that no second
        // message follows.
        QTRY_COMPARE(m_prompter->errors.size(), 1);
        QTest::qWait(50);
        QCOMPARE(m_prompter->all().size(), 1);
        const QString error = m_prompter->errors[0];
        QVERIFY2(error.startsWith("启动时无法读取数据库"), qPrintable(error));
        // The SQLite message is kept after the fixed prefix, so the cause can be read in the
        // error.
        QVERIFY2(error.contains(corruptFile ? "is not a database" : "no such table: tb_Holiday"),
                 qPrintable(error));
        // With no readable file nothing loads; with only tb_Holiday gone, the daily plan still
        // loads.
        QCOMPARE(m_window->lists().day.RowCount(), corruptFile ? 0 : 1);
        // The settings load all the same (restart 2).
        QVERIFY(m_window->shutdownTick().powerSlots().at(4).on);
    }

    // Plan and holiday lists colour the enabled and disabled texts green and red; queue and log
    // colour the playing, waiting and failed texts. Matching is on the whole text, so a leading or
    // trailing blank gives no colour, and the other family's texts give none; an invalid QColor
    // stands for no colour.
    void colourRules_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        const QColor none, green(0, 128, 0), red(255, 0, 0), blue(0, 0, 255);
        for (const char* list : {"vstOnce", "vstDay", "vstWeek", "vstMonth", "vstHoliday"}) {
            QTest::addRow("%s enabled", list) << list << "已启用" << green;
            QTest::addRow("%s disabled", list) << list << "已禁用" << red;
            QTest::addRow("%s blank before", list) << list << " 已启用" << none;
            QTest::addRow("%s blank after", list) << list << "已禁用 " << none;
            QTest::addRow("%s waiting", list) << list << "等待播放" << none;
        }
        for (const char* list : {"vstPlaying", "vstLog"}) {
            QTest::addRow("%s playing", list) << list << "正在播放" << green;
            QTest::addRow("%s waiting", list) << list << "等待播放" << blue;
            QTest::addRow("%s failed", list) << list << "播放失败" << red;
            QTest::addRow("%s done", list) << list << "成功完成" << none;
            QTest::addRow("%s enabled", list) << list << "已启用" << none;
        }
    }
    void colourRules() {
        QFETCH(QString, list);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        shownWindow();
        // Looked up on the window directly, because all these views belong to it.
        auto* view = m_window->findChild<GridTreeView*>(list);
        QVERIFY(view);
        QCOMPARE(view->textColorFor(text), colour);
    }

    // The rule looks at the text, not the column: a plan named "已禁用" is red too.
    void colourAppliesToAnyColumn() {
        OpenDatabase();
        // Plan names that equal a status text, one of them with a leading blank, show that colour
        // follows the text wherever it appears.
        insertPlan(KindText(PlanKind::Day), StatusText(Status::Enabled), "已禁用");
        insertPlan(KindText(PlanKind::Day), StatusText(Status::Enabled), " 已启用");
        shownWindow();
        auto* view = child<GridTreeView>("vstDay");
        TVirtualTreeAdapter& day = m_window->lists().day;
        QCOMPARE(day.RowCount(), 2);
        for (int row = 0; row < 2; ++row) {
            const QString name = day.GetCell(kPlanCellName, row);
            const QModelIndex nameCell = day.index(row, kPlanCellName);
            const QModelIndex statusCell = day.index(row, kPlanCellStatus);
            // Both rows are enabled, so their status cells are green; the name cell is red only
            // for the row named exactly like the disabled text.
            QCOMPARE(view->textColorFor(statusCell.data().toString()), QColor(0, 128, 0));
            QCOMPARE(view->textColorFor(nameCell.data().toString()),
                     name == "已禁用" ? QColor(255, 0, 0) : QColor());
        }
    }

    void closeQuestion_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("no keeps the window") << false;
        QTest::newRow("yes closes") << true;
    }
    // close() returns whether the close went ahead, which follows the prompter's single answer;
    // the question text breaks its lines with \r.
    void closeQuestion() {
        QFETCH(bool, answer);
        shownWindow();
        m_prompter->answers = {answer};
        QCOMPARE(m_window->close(), answer);
        QCOMPARE(m_prompter->questions,
                 QStringList{"是否要关闭软件？\r\r选择【是】关闭软件，选择【否】取消操作"});
        QCOMPARE(m_window->isVisible(), !answer);
        // Kept open, the window's timers go on running; the music count-down is left out because
        // it was not running to begin with.
        if (!answer) {
            for (const char* name :
                 {"tmrDateTime", "tmrCheckPlan", "tmrCheckPlaying", "tmrShutdown"})
                QVERIFY2(child<QTimer>(name)->isActive(), name);
        }
    }

    // The menu handler compares captions; an unset address opens the user guide.
    void mainMenuDispatch_data() {
        // Each row names a menu item, its key in the Links section of Config.ini and the address
        // written there; an empty address writes nothing.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("address");
        QTest::newRow("shop, unset") << "mniN1"
                                     << "Shop"
                                     << "";
        QTest::newRow("shop") << "mniN1"
                              << "Shop"
                              << "https://shop.example.com/";
        QTest::newRow("chat") << "mniN10"
                              << "ChatSupport"
                              << "https://chat.example.com/?id=1";
        QTest::newRow("qq, unset") << "mniQQ1"
                                   << "QQ"
                                   << "";
        QTest::newRow("qq") << "mniQQ1"
                            << "QQ"
                            << "tencent://message/?uin=12345";
    }
    void mainMenuDispatch() {
        QFETCH(QString, item);
        QFETCH(QString, key);
        QFETCH(QString, address);
        // The address is written before the window is built, so the window reads it from the file.
        if (!address.isEmpty())
            QVERIFY(IniWriteString("Links", key, address, kConfigFileName));
        shownWindow();
        auto* action = m_window->findChild<QAction*>(item);
        QVERIFY(action);
        action->trigger();
        QCOMPARE(m_catcher.urls.size(), 1);
        // With no address, the opened URL is a local guide file that mentions the daily tab
        // caption.
        if (address.isEmpty()) {
            const QUrl url = m_catcher.urls[0];
            QVERIFY(url.isLocalFile());
            QFile guide(url.toLocalFile());
            QVERIFY(guide.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(guide.readAll()).contains("【每天定时播放】"));
        } else {
            QCOMPARE(m_catcher.urls[0], QUrl(address));
        }
        // The submenu's own item does nothing.
        m_window->findChild<QAction*>("mniN8")->trigger();
        QCOMPARE(m_catcher.urls.size(), 1);
    }

    void desktopLauncherWrittenOnce() {
        shownWindow();
        auto* action = m_window->findChild<QAction*>("mniN11");
        action->trigger();
        // The launcher is named after the window title and placed in desktopFolder below the
        // temporary HOME.
        const QString path = QDir(desktopFolder()).filePath("澄岚定时播放音乐软件 V2017.desktop");
        QVERIFY(QFile::exists(path));
        {
            // Mark the file so that the rewrite is visible.
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write("stale=1\n");
        }
        // A second trigger rewrites the launcher instead of appending to it: one file, without the
        // marker line.
        action->trigger();
        QCOMPARE(QDir(desktopFolder()).entryList(QDir::Files),
                 QStringList{"澄岚定时播放音乐软件 V2017.desktop"});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(!text.contains("stale=1"));
        QVERIFY(text.contains("Comment=澄岚定时播放音乐软件\n"));
        // The launcher refers to the folder of the running test binary.
        QVERIFY(text.contains(QDir(QCoreApplication::applicationDirPath()).path()));
        const int icon = text.indexOf("Icon=");
        QVERIFY(icon >= 0);
        // Takes the Icon= value up to the end of the line, 5 being the length of "Icon="; the icon
        // file it names must exist.
        const QString iconPath = text.mid(icon + 5, text.indexOf('\n', icon) - icon - 5);
        QVERIFY2(QFile::exists(iconPath), qPrintable(iconPath));
        // Each time the user is told where the launcher is.
        QCOMPARE(m_prompter->infos.size(), 2);
        QVERIFY2(m_prompter->infos.last().contains(path), qPrintable(m_prompter->infos.last()));
        QVERIFY(m_prompter->errors.isEmpty());

        // Without a desktop folder (none named, no ~/Desktop) no desktop folder is made up: the
        // launcher goes into the data folder, and the user is offered that folder.
        QVERIFY(QDir(desktopFolder()).removeRecursively());
        action->trigger();
        QVERIFY(!QFileInfo::exists(desktopFolder()));
        QCOMPARE(QDir(m_home.path()).entryList({"*.desktop"}, QDir::Files), QStringList());
        const QString inData = QDir(m_data->path()).filePath("澄岚定时播放音乐软件 V2017.desktop");
        QVERIFY(QFile::exists(inData));
        QCOMPARE(m_prompter->questions.size(), 1);
        QVERIFY2(m_prompter->questions[0].contains(inData), qPrintable(m_prompter->questions[0]));
        // The only URL opened is the data folder, so the launcher's folder is shown in place of a
        // desktop.
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(m_data->path())});
    }

    // The volume survives a restart: restored into the output, bars set from it, saved back.
    void volumeRemembered() {
        // Left channel 0xFFFF, right channel 0x00FF (high byte 0).
        QVERIFY(IniWriteString("Audio", "Volume", QString::number(0x00FFFFFFu), kConfigFileName));
        // The bars are set from the stored volume at show: a left channel of 0xFFFF gives 255 and
        // a right channel of 0x00FF gives 0, the high byte of each 16-bit channel.
        shownWindow();
        auto* left = child<QSlider>("trckbrLeft");
        auto* right = child<QSlider>("trckbrRight");
        QCOMPARE(left->value(), 255);
        QCOMPARE(right->value(), 0);
        // The left bar's move wrote its channel back as 0xFF00; the right one was not touched.
        QCOMPARE(m_audio.volume(), 0x00FFFF00u);
        // Right at 128 writes 0x8000 into the upper 16 bits and keeps the left channel's 0xFF00,
        // giving 0x8000FF00, which reaches the INI file through the event loop.
        right->setValue(128);
        QCOMPARE(m_audio.volume(), 0x8000FF00u);
        QTRY_COMPARE(IniReadString("Audio", "Volume", "", kConfigFileName),
                     QString::number(0x8000FF00u));
    }

    // The window follows what its engine tells the programs attached to it: a volume one of
    // them set moves the bar, and "系统设置" shows where the web page is served, also while open.
    void statusFollowed() {
        shownWindow();
        // The status is tied to the window's engine and next-plan panel, and the web address is
        // set before followStatus, so the window must take the current values and not only later
        // changes.
        EngineStatus status(m_window->engine(), true, m_window->nextPlan());
        status.showWebPage(QStringLiteral("https://192.168.1.5:8443/"), QStringLiteral("AB:CD"));
        m_window->followStatus(status);
        // A left volume of 100 from the status moves only the left bar; the right bar stays at
        // 255.
        status.setLeftVolume(100);
        QCOMPARE(child<QSlider>("trckbrLeft")->value(), 100);
        QCOMPARE(child<QSlider>("trckbrRight")->value(), 255);

        m_window->btnSettingClick();
        auto* settings = m_window->findChild<TfrmSetting*>();
        QVERIFY(settings);
        auto* url = settings->findChild<QLineEdit*>("edtWebUrl");
        QCOMPARE(url->text(), QStringLiteral("https://192.168.1.5:8443/"));
        QCOMPARE(settings->findChild<QPlainTextEdit*>("memWebFingerprint")->toPlainText(),
                 QStringLiteral("AB:CD"));
        // Changing the address while the dialog is open updates its field; an empty fingerprint is
        // accepted.
        status.showWebPage(QStringLiteral("http://127.0.0.1:8081/"), QString());
        QCOMPARE(url->text(), QStringLiteral("http://127.0.0.1:8081/"));
        settings->close();
    }

    // Timers and controls follow the player: a waiting one-time plan starts, the count-down
    // runs, pause switches it off; the queue's popup stops the plan.
    void playerWiring() {
        // A waiting one-time plan due between 07:00 and 09:30, so at the clock's 08:00 it starts
        // without any click.
        OpenDatabase();
        insertPlan(KindText(PlanKind::Once), StatusText(Status::Waiting), "升旗", "07:00:00",
                   "09:30:00");
        shownWindow();
        auto* countDown = child<QTimer>("tmrMusicPlayTime");
        QTRY_VERIFY(countDown->isActive());
        // The panel shows the plan's end time and the music's fake length, 90,000 ms shown as
        // 00:01:30.
        QCOMPARE(child<QLabel>("lblRemainingPlan")->text(), QStringLiteral("09:30:00"));
        QCOMPARE(child<QLabel>("lblAllTime")->text(), QStringLiteral("00:01:30"));
        auto* pause = child<QPushButton>("btnPause");
        QVERIFY(pause->isEnabled());
        QVERIFY(!child<QPushButton>("btnPlay")->isEnabled());
        auto* queue = child<GridTreeView>("vstPlaying");
        const QModelIndex status = m_window->lists().playing.index(0, kPlanCellStatus);
        QCOMPARE(queue->displayText(status), StatusText(Status::Playing));
        // Pause stops the count-down and enables play; the view shows a paused text while the
        // stored status stays unchanged.
        QTest::mouseClick(pause, Qt::LeftButton);
        QVERIFY(!countDown->isActive());
        QVERIFY(child<QPushButton>("btnPlay")->isEnabled());
        QVERIFY(m_audio.isPaused());
        // Paused, the queue reads "已暂停"; the row itself still holds "正在播放".
        QCOMPARE(queue->displayText(status), QStringLiteral("已暂停"));
        QCOMPARE(m_window->lists().playing.GetCell(kPlanCellStatus, 0),
                 StatusText(Status::Playing));
        QTest::mouseClick(child<QPushButton>("btnPlay"), Qt::LeftButton);
        QCOMPARE(queue->displayText(status), StatusText(Status::Playing));
        // Paused again, so the stop below is taken from a paused plan.
        QTest::mouseClick(pause, Qt::LeftButton);

        // The popup acts on the current row. Its single action stops that plan, empties the queue,
        // resets the end-time label and logs a user-stopped row, whose status is read from column
        // 4.
        queue->setCurrentIndex(m_window->lists().playing.index(0, kPlanCellName));
        auto* menu = child<QMenu>("pmPlaying");
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("停止所选计划"));
        menu->actions()[0]->trigger();
        QCOMPARE(m_window->lists().playing.RowCount(), 0);
        QCOMPARE(child<QLabel>("lblRemainingPlan")->text(), QStringLiteral("00:00:00"));
        QCOMPARE(m_window->lists().log.RowCount(), 1);
        QCOMPARE(m_window->lists().log.GetCell(4, 0), StatusText(Status::UserStopped));
    }

    // After 停止 the window says what holds the queue: the head row reads "已停止" (stored:
    // "正在播放"), the player panel has the end time, the music's length, the time left to the
    // end time and the sentence why the next plan waits; 播放 starts the plan again.
    void stoppedHoldShown() {
        OpenDatabase();
        insertPlan(KindText(PlanKind::Once), StatusText(Status::Waiting), "升旗", "07:00:00",
                   "09:30:00");
        shownWindow();
        QTRY_VERIFY(child<QTimer>("tmrMusicPlayTime")->isActive());
        auto* note = child<QLabel>("lblHoldNote");
        QVERIFY(note && !note->isVisible());
        // Stop keeps the plan in the queue, unlike the popup stop in playerWiring, which removes
        // the row.
        QTest::mouseClick(child<QPushButton>("btnStop"), Qt::LeftButton);

        auto* queue = child<GridTreeView>("vstPlaying");
        const QModelIndex status = m_window->lists().playing.index(0, kPlanCellStatus);
        QCOMPARE(queue->displayText(status), QStringLiteral("已停止"));
        QCOMPARE(m_window->lists().playing.GetCell(kPlanCellStatus, 0),
                 StatusText(Status::Playing));
        QVERIFY(note->isVisible());
        QCOMPARE(note->text(), QStringLiteral("已停止，计划结束时间 09:30:00 后播放下一个"));
        QCOMPARE(child<QLabel>("lblRemainingPlan")->text(), QStringLiteral("09:30:00"));
        QCOMPARE(child<QLabel>("lblAllTime")->text(), QStringLiteral("00:01:30"));
        // Time left is the end time 09:30:00 less the clock in whole seconds, shown as 01:30:00;
        // advancing 60,000 ms takes one minute off.
        QCOMPARE(child<QLabel>("lblRemainingTime")->text(), QStringLiteral("01:30:00"));
        m_clock.advance(60'000);
        QTRY_COMPARE(child<QLabel>("lblRemainingTime")->text(), QStringLiteral("01:29:00"));
        auto* play = child<QPushButton>("btnPlay");
        QVERIFY(play->isEnabled());
        QVERIFY(!child<QPushButton>("btnPause")->isEnabled());

        // Play starts the plan again: the fake output's opened file is kMusic, the label goes back
        // to the music's length and the hold note hides.
        QTest::mouseClick(play, Qt::LeftButton);
        QCOMPARE(queue->displayText(status), StatusText(Status::Playing));
        QVERIFY(!note->isVisible());
        QCOMPARE(m_audio.opened, kMusic);
        QCOMPARE(child<QLabel>("lblRemainingTime")->text(), QStringLiteral("00:01:30"));
        QVERIFY(child<QPushButton>("btnPause")->isEnabled());
    }

    // On a 1024x768 screen (less a title bar) and a large one, with open messages and a
    // holiday: at least three plan rows stay in view, every tab caption is whole, and the
    // next-plan line and the holiday notice are whole, on one line each, never broken inside a
    // word or the bracketed kind.
    void lowScreenLayout_data() {
        // Heights are the screen heights less 30 pixels for a title bar, on a small screen and a
        // large one.
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x768") << QSize(1024, 738);
        QTest::newRow("1600x1000") << QSize(1600, 970);
    }
    void lowScreenLayout() {
        QFETCH(QSize, size);
        // The next plan needs music that plays: the strip reads its true length. The tools are
        // on the PATH this test otherwise hides.
        qputenv("PATH", m_path);
        const QString missing = Mp3Fixture::missingTools();
        QString error;
        const bool made =
            missing.isEmpty() && Mp3Fixture::synth(m_data->path(), "bell.mp3",
                                                   {"synth", "2", "sine", "440"}, {}, &error);
        qputenv("PATH", m_home.filePath("no-opener").toUtf8());
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing + " missing"));
        QVERIFY2(made, qPrintable(error));
        const QString music = QDir(m_data->path()).filePath("bell.mp3");
        // The clock is set back to 08:00 because earlier tests may have moved it.
        m_clock.set(QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0)));
        OpenDatabase();
        QVERIFY(InsertSQL(" insert into tb_Holiday (HolidayName, Status, BeginDate, EndDate)"
                          " values (?,?,?,?)",
                          {"劳动节", StatusText(Status::Enabled), "2024-05-01", "2024-05-05"}));
        // Six enabled one-time plans at 08:01 to 08:06 on the clock's day, all ending at 09:30 and
        // playing the synthesized file, so the next-plan strip has a plan and the list has more
        // rows than the three that must show.
        for (int i = 0; i < 6; ++i) {
            QVERIFY(
                InsertSQL(SqlLines({" insert into tb_Plan (PlanType, Status, PlanName, PlayDate, "
                                    "BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate)",
                                    " values (?,?,?,?,?,?,?,?,?)"}),
                          {KindText(PlanKind::Once), StatusText(Status::Enabled),
                           QStringLiteral("课间操音乐%1").arg(i), "2024-05-01",
                           QStringLiteral("08:0%1:00").arg(i + 1), "09:30:00", music,
                           UnlimitedText(), UnlimitedText()}));
        }
        m_window = std::make_unique<TfrmMain>(m_clock, m_audio, m_power, TestDb(), *m_prompter);
        m_prompter->follow(m_window->messageCenter());
        // Two messages make the message panel visible, which takes height away from the lists.
        m_window->messageCenter().add(QStringLiteral("计划“早操”的音乐无法播放: 文件不存在"));
        m_window->messageCenter().add(QStringLiteral("无法打开声音设备: no sound device"));
        m_window->resize(size);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // The window must take the size it was given, so its minimum size has to fit the small
        // screen.
        QCOMPARE(m_window->size(), size);

        auto* plans = child<GridTreeView>("vstOnce");
        QTRY_COMPARE(m_window->lists().once.RowCount(), 6);
        QVERIFY(child<QWidget>("pnlMessages")->isVisible());
        // What is wrong with the window as laid out now; the layout settles through the event
        // loop (the strip fills in once the lists have loaded).
        const auto problems = [&] {
            QStringList found;
            // Row 2 is the third row; its rectangle must be valid and end above the bottom of the
            // viewport.
            const QRect third = plans->visualRect(m_window->lists().once.index(2, 0));
            if (!third.isValid() || third.bottom() >= plans->viewport()->height())
                found << QStringLiteral("third plan row %1..%2, list %3 high")
                             .arg(third.top())
                             .arg(third.bottom())
                             .arg(plans->viewport()->height());
            // The next-plan label must carry the one-time kind in brackets after two spaces.
            if (!child<QLabel>("lblNextPlan")
                     ->text()
                     .contains(QStringLiteral("  【一次性定时播放】")))
                found << QStringLiteral("next plan: ") + child<QLabel>("lblNextPlan")->text();
            if (child<QLabel>("lblHoliday")->text() !=
                QStringLiteral("今天是节假日“劳动节”：每天/每周/每月计划今日不播放"))
                found << QStringLiteral("holiday: ") + child<QLabel>("lblHoliday")->text();
            // Every tab caption whole, none scrolled out of the bar.
            auto* tabs = child<QTabWidget>("pgcPlan");
            // The tab bar's preferred width must fit the tab widget, so that no caption scrolls
            // out of view.
            if (tabs->tabBar()->sizeHint().width() > tabs->width())
                found << QStringLiteral("tabs need %1, have %2")
                             .arg(tabs->tabBar()->sizeHint().width())
                             .arg(tabs->width());
            for (const char* name : {"lblNextPlan", "lblNextCountDown", "lblHoliday"}) {
                auto* label = child<QLabel>(name);
                // The whole text on one line inside the label, and the label inside the strip.
                const QRect strip = label->parentWidget()->contentsRect();
                // Fails when the label wraps or is hidden, when its text is wider than its
                // contents, when it is two text lines high or more, or when it leaves its parent's
                // contents rectangle.
                if (label->wordWrap() || !label->isVisible() ||
                    label->fontMetrics().horizontalAdvance(label->text()) >
                        label->contentsRect().width() ||
                    label->height() >= 2 * label->fontMetrics().height() ||
                    !strip.contains(label->geometry()))
                    found << QStringLiteral("%1 \"%2\" at %3,%4 %5x%6 in %7 wide")
                                 .arg(QLatin1String(name), label->text())
                                 .arg(label->x())
                                 .arg(label->y())
                                 .arg(label->width())
                                 .arg(label->height())
                                 .arg(strip.width());
            }
            return found;
        };
        // QTRY_VERIFY2 re-runs the check until it passes or times out; the failure text is
        // computed again from the final layout.
        QTRY_VERIFY2(problems().isEmpty(), qPrintable(problems().join(QLatin1Char('\n'))));
        QCOMPARE(m_window->size(), size);
    }

    void logMenuFollowsCaption() {
        OpenDatabase();
        insertLog("2024-05-01 07:01:00", "今天的");
        insertLog("2024-04-30 07:01:00", "昨天的");
        shownWindow();
        auto* menu = child<QMenu>("pmLog");
        QStringList captions;
        for (QAction* a : menu->actions())
            captions << a->text();
        QCOMPARE(captions,
                 (QStringList{"显示今天运行日志", "显示全部运行日志", "删除全部运行日志"}));
        auto* tip = child<QLabel>("lblLogTip");
        // Actions by index: 0 shows today's log, 1 the whole log, 2 deletes it; the tip label
        // follows the filter, with two rows for the whole log, one for today and none after the
        // delete.
        menu->actions()[1]->trigger();
        QCOMPARE(tip->text(), QStringLiteral("↓ 全部运行日志 (筛选: 请在列表框中点击鼠标右键)"));
        QCOMPARE(m_window->lists().log.RowCount(), 2);
        menu->actions()[0]->trigger();
        QCOMPARE(tip->text(), QStringLiteral("↓ 今天运行日志 (筛选: 请在列表框中点击鼠标右键)"));
        QCOMPARE(m_window->lists().log.RowCount(), 1);
        menu->actions()[2]->trigger();
        QCOMPARE(m_window->lists().log.RowCount(), 0);
    }

    void settingDialogReused() {
        shownWindow();
        auto* button = child<QPushButton>("btnSetting");
        // Two clicks leave a single settings dialog, a child of the window, and it is visible.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        const auto dialogs = m_window->findChildren<TfrmSetting*>();
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(dialogs[0]->isVisible());
    }

    // "计划预览" opens one preview window, reused; the next plan is shown beside the clock.
    void previewReused() {
        shownWindow();
        // The next-plan panel is a child named gbNextPlan; two triggers of the preview item leave
        // one visible preview.
        QVERIFY(child<NextPlanPanel>("gbNextPlan"));
        auto* item = m_window->findChild<QAction*>("mniPreview");
        QVERIFY(item);
        item->trigger();
        item->trigger();
        const auto previews = m_window->findChildren<TfrmPreview*>();
        QCOMPARE(previews.size(), 1);
        QVERIFY(previews[0]->isVisible());
    }
};

// Creates the application object and runs every private slot above in order; the moc include is
// needed because Q_OBJECT classes are defined in this .cpp file.
QTEST_MAIN(TestFrmMain)
#include "tst_ufrmMain.moc"
