/*
 * Drives the settings dialog TfrmSetting through its widgets, found by object name, against a
 * temporary data folder that holds Config.ini and a temporary XDG config home that receives
 * autostart entries. init builds a fresh fake clock fixed at 14:05:09, a UiPrompter that collects
 * messages, and a ShutdownTick over a PowerControl that does nothing. The dialog's save callback
 * counts calls and asks the tick to reload its settings, so each test can check the bytes written
 * to Config.ini, the prompts shown, and the power slots the main window would then follow. cleanup
 * destroys the dialog before the tick, because the callback reaches the tick through this.
 */
#include "FakeClock.h"
#include "PowerSlotText.h"
#include "UiPrompter.h"
#include "core/schedule/PowerControl.h"
#include "core/schedule/ShutdownTick.h"
#include "core/storage/DataFolder.h"
#include "core/storage/IniHelper.h"
#include "platform/AutorunHelper.h"
#include "platform/DesktopShortcut.h"
#include "ui/ufrmSetting.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

#include <memory>

namespace {

// Every power command is an empty override, so a slot that comes due during a test does nothing to
// the machine.
class NoPower : public PowerControl {
public:
    void shutdown() override {}
    void restart() override {}
    void abort() override {}
};

// kBoxes and kPickers are parallel: index i names one slot's box and its picker, with the three
// shutdown slots before the three restart slots. The tab order, data rows and save checks all rely
// on this pairing.
const QStringList kBoxes{"chkShutdown1", "chkShutdown2", "chkShutdown3",
                         "chkRestart1",  "chkRestart2",  "chkRestart3"};
const QStringList kPickers{"tpShutdown1", "tpShutdown2", "tpShutdown3",
                           "tpRestart1",  "tpRestart2",  "tpRestart3"};

// A file that cannot be opened reads as an empty array, so a comparison against expected text
// fails instead of throwing.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_ufrmSetting : public QObject {
    Q_OBJECT

private:
    // m_data becomes the data folder through SetDataFolderOverride, and m_config becomes
    // XDG_CONFIG_HOME. Both are fresh for each test.
    std::unique_ptr<QTemporaryDir> m_data, m_config;
    std::unique_ptr<FakeClock> m_clock;
    std::unique_ptr<UiPrompter> m_prompter;
    std::unique_ptr<NoPower> m_power;
    std::unique_ptr<ShutdownTick> m_tick;
    std::unique_ptr<TfrmSetting> m_dlg;
    // Raised only by the dialog's save callback, so it counts completed saves. It stays at 0 when
    // a save fails or the dialog is closed without saving.
    int m_savedCalls = 0;

    QString configPath() const { return m_data->path() + QStringLiteral("/Config.ini"); }
    // Searches all descendants by object name. A missing name is logged, so a null result can be
    // traced to the name that was asked for.
    template <typename T> T* child(const QString& name) const {
        T* w = m_dlg->findChild<T*>(name);
        if (!w)
            qWarning("no child %s", qPrintable(name));
        return w;
    }
    QCheckBox* box(const QString& name) const { return child<QCheckBox>(name); }
    QTimeEdit* picker(const QString& name) const { return child<QTimeEdit>(name); }
    // The default "<missing>" lets a check tell a key that was never written from one written as
    // empty.
    QString stored(const char* key) const {
        return IniReadString(kMainSection, QLatin1String(key), QStringLiteral("<missing>"),
                             kConfigFileName);
    }
    // Truncating first means the file holds exactly the given text, with no left-over tail from an
    // earlier write.
    void writeConfig(const QByteArray& text) {
        QFile f(configPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The dialog reloads from the file each time it is shown, so tests write their Config.ini
    // before calling this.
    void showDialog() {
        m_dlg->show();
        m_dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    }

private slots:
    // QtTest calls init before every test function, and before every data row, so each run starts
    // with empty folders and no Config.ini.
    void init() {
        m_data = std::make_unique<QTemporaryDir>();
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_data->isValid() && m_config->isValid());
        SetDataFolderOverride(m_data->path());
        // With XDG_CONFIG_HOME redirected, AutostartEntryPath resolves inside m_config, which
        // autorunEntryWrittenAndRemoved checks.
        qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
        // 14:05:09 is the time that a successful save writes into the status line.
        m_clock = std::make_unique<FakeClock>(QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9)));
        m_prompter = std::make_unique<UiPrompter>();
        m_power = std::make_unique<NoPower>();
        m_tick = std::make_unique<ShutdownTick>(*m_clock, *m_power, m_prompter->reporter);
        m_savedCalls = 0;
        m_dlg = std::make_unique<TfrmSetting>(*m_clock, [this] {
            ++m_savedCalls;
            m_tick->GetSetting();
        });
    }
    // Resetting the data-folder override keeps the next test, or a later suite, from writing into
    // a temporary folder that has been deleted.
    void cleanup() {
        m_dlg.reset();
        m_tick.reset();
        m_prompter.reset();
        SetDataFolderOverride(QString());
    }

    void looks() {
        QCOMPARE(m_dlg->objectName(), QStringLiteral("frmSetting"));
        QCOMPARE(m_dlg->windowTitle(), QStringLiteral("系统设置"));
        // The design size at least, more where the fonts need it, and not resizable.
        QVERIFY(m_dlg->width() >= 404 && m_dlg->height() >= 403);
        QCOMPARE(m_dlg->minimumSize(), m_dlg->maximumSize());
        QCOMPARE(m_dlg->font().pixelSize(), 13);
        QCOMPARE(child<QLabel>("lbl1")->text(),
                 QStringLiteral("提示: \r\n若设置失败或无效，通常是启动项被360、金山等阻止引起，"
                                "\r\n请选择“允许”以保证设置成功生效。\r\n"));
        QCOMPARE(box("chkAutorun")->text(), QStringLiteral("开机自动启动"));
        const QStringList captions{
            "定时关机1  (24小时制):", "定时关机2  (24小时制):", "定时关机3  (24小时制):",
            "定时重启1  (24小时制):", "定时重启2  (24小时制):", "定时重启3  (24小时制):"};
        for (int i = 0; i < kBoxes.size(); ++i) {
            QCOMPARE(box(kBoxes[i])->text(), captions[i]);
            QCOMPARE(picker(kPickers[i])->displayFormat(), QStringLiteral("HH:mm:ss"));
        }
        QVERIFY(child<QFrame>("sbvl1") && child<QFrame>("sbvl2"));
        QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("提示: -"));
        QVERIFY(child<QLabel>("lblMsg")->font().bold());
        QCOMPARE(child<QPushButton>("btnSave")->text(), QStringLiteral("保存"));
        QVERIFY(child<QPushButton>("btnSave")->isDefault());
        QCOMPARE(child<QPushButton>("btnReset")->text(), QStringLiteral("全部取消"));
        QCOMPARE(child<QPushButton>("btnClose")->text(), QStringLiteral("取消"));
        // Laid out, every control lies inside the client area and has the room its text needs
        // at the installed fonts (a time picker its "HH:mm:ss" and arrows).
        showDialog();
        // The longest status text is set before the layout check, so lblMsg is measured against
        // the text it has to hold after a save.
        child<QLabel>("lblMsg")->setText(QStringLiteral("提示: 14:05:09 设置保存成功！"));
        // Only direct children are checked: each must lie inside the dialog's rect and be at least
        // as wide as its size hint.
        for (QWidget* w : m_dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            QVERIFY2(m_dlg->rect().contains(w->geometry()), qPrintable(w->objectName()));
            if (qobject_cast<QCheckBox*>(w) || qobject_cast<QTimeEdit*>(w) ||
                qobject_cast<QPushButton*>(w) || qobject_cast<QLabel*>(w))
                QVERIFY2(w->width() >= w->sizeHint().width(), qPrintable(w->objectName()));
        }
    }

    // Tab follows the reading order: each slot's box, then its picker, then the buttons.
    void tabOrder() {
        // Every box is checked first so that all pickers are enabled, because Qt skips disabled
        // widgets when moving focus with Tab.
        showDialog();
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
        for (const QString& name : kBoxes)
            box(name)->setChecked(true);
        box("chkAutorun")->setFocus(Qt::TabFocusReason);
        QStringList order{QStringLiteral("chkAutorun")};
        // Tab also steps through a picker's hours, minutes and seconds: one entry per control.
        for (int i = 0; i < 60 && order.last() != QStringLiteral("btnClose"); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* w = QApplication::focusWidget();
            // Focus often lands on a picker's inner editor, so the code climbs to the dialog's
            // direct child. Repeated names are folded into one entry.
            while (w && w->parentWidget() != m_dlg.get())
                w = w->parentWidget(); // a picker's own line edit stands for the picker
            const QString name = w ? w->objectName() : QString();
            if (name != order.last())
                order << name;
        }
        QStringList expected{QStringLiteral("chkAutorun")};
        for (int i = 0; i < kBoxes.size(); ++i)
            expected << kBoxes[i] << kPickers[i];
        expected << "grpWeb" // the web page's controls, each standing for their group
                 << "btnSave"
                 << "btnReset"
                 << "btnClose";
        QCOMPARE(order, expected);
    }

    // With no Config.ini every box starts unchecked and every picker shows 00:00:00 and is
    // disabled.
    void loadWithoutFile() {
        showDialog();
        QVERIFY(!box("chkAutorun")->isChecked());
        for (int i = 0; i < kBoxes.size(); ++i) {
            QVERIFY(!box(kBoxes[i])->isChecked());
            QCOMPARE(picker(kPickers[i])->time(), QTime(0, 0, 0));
            QVERIFY(!picker(kPickers[i])->isEnabled());
        }
        QVERIFY(!QFile::exists(configPath())); // showing writes nothing
    }

    // Each time the dialog becomes visible it shows the file as it is then.
    void loadOnEveryShow() {
        // Here "-1" and "1" both read as checked, "True" does not, a time with a one-digit hour
        // parses, and an unparsable time such as "abc" falls back to 00:00:00.
        writeConfig("[Main]\nAutorun=-1\nShutdown1=1\nShutTime1=7:05:00\nShutdown2=True\n"
                    "ShutTime2=abc\nRestart3=-1\nRestTime3=23:59:59\n");
        showDialog();
        QVERIFY(box("chkAutorun")->isChecked());
        QVERIFY(box("chkShutdown1")->isChecked());
        QCOMPARE(picker("tpShutdown1")->time(), QTime(7, 5, 0));
        QVERIFY(picker("tpShutdown1")->isEnabled());
        QVERIFY(!box("chkShutdown2")->isChecked());
        QCOMPARE(picker("tpShutdown2")->time(), QTime(0, 0, 0));
        QVERIFY(!picker("tpShutdown2")->isEnabled());
        QVERIFY(box("chkRestart3")->isChecked());
        QCOMPARE(picker("tpRestart3")->time(), QTime(23, 59, 59));

        // This unsaved change must be dropped by the reload when the dialog is shown again.
        box("chkShutdown1")->setChecked(false); // an edit that is not saved
        m_dlg->close();
        // The new file has no Autorun or Restart3 keys, so after the reload those controls return
        // to their defaults instead of keeping the earlier values.
        writeConfig("[Main]\nShutdown1=-1\nShutTime1=06:00:00\n");
        showDialog();
        QVERIFY(!box("chkAutorun")->isChecked());
        QVERIFY(box("chkShutdown1")->isChecked());
        QCOMPARE(picker("tpShutdown1")->time(), QTime(6, 0, 0));
        QVERIFY(!box("chkRestart3")->isChecked());
        QCOMPARE(picker("tpRestart3")->time(), QTime(0, 0, 0));
    }

    // One data row per slot, named after its box, so a failure shows which slot broke.
    void pickerFollowsItsBox_data() {
        QTest::addColumn<int>("slot");
        for (int i = 0; i < kBoxes.size(); ++i)
            QTest::newRow(qPrintable(kBoxes[i])) << i;
    }
    void pickerFollowsItsBox() {
        QFETCH(int, slot);
        showDialog();
        // Checking one box enables only its own picker; all other pickers stay disabled.
        QTest::mouseClick(box(kBoxes[slot]), Qt::LeftButton);
        QVERIFY(box(kBoxes[slot])->isChecked());
        for (int i = 0; i < kPickers.size(); ++i)
            QCOMPARE(picker(kPickers[i])->isEnabled(), i == slot);
        picker(kPickers[slot])->setTime(QTime(21, 0, 0));
        // Unchecking disables the picker but keeps the time set while it was enabled.
        QTest::mouseClick(box(kBoxes[slot]), Qt::LeftButton);
        QVERIFY(!picker(kPickers[slot])->isEnabled());
        QCOMPARE(picker(kPickers[slot])->time(), QTime(21, 0, 0));
    }

    void saveWritesEveryKeyInOrder() {
        showDialog();
        box("chkShutdown1")->setChecked(true);
        picker("tpShutdown1")->setTime(QTime(22, 30, 0));
        picker("tpShutdown3")->setTime(QTime(1, 2, 3)); // disabled, still stored
        box("chkRestart2")->setChecked(true);
        picker("tpRestart2")->setTime(QTime(6, 0, 0));
        QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);

        // Every key is written, including those of unchecked slots. Checked slots are stored as
        // -1, unchecked ones as 0, and times as zero-padded HH:mm:ss. The order is Autorun,
        // Shutdown1-3, ShutTime1-3, Restart1-3, RestTime1-3.
        QCOMPARE(readAll(configPath()),
                 QByteArray("[Main]\nAutorun=0\nShutdown1=-1\nShutdown2=0\nShutdown3=0\n"
                            "ShutTime1=22:30:00\nShutTime2=00:00:00\nShutTime3=01:02:03\n"
                            "Restart1=0\nRestart2=-1\nRestart3=0\nRestTime1=00:00:00\n"
                            "RestTime2=06:00:00\nRestTime3=00:00:00\n"));
        QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("提示: 14:05:09 设置保存成功！"));
        QCOMPARE(m_savedCalls, 1);
        // The main window's slots follow at once.
        const QList<TimedPowerSlot> slotList{{TimedPowerSlot::Shutdown, true, QTime(22, 30)},
                                             {TimedPowerSlot::Shutdown, false, QTime(0, 0)},
                                             {TimedPowerSlot::Shutdown, false, QTime(1, 2, 3)},
                                             {TimedPowerSlot::Restart, false, QTime(0, 0)},
                                             {TimedPowerSlot::Restart, true, QTime(6, 0)},
                                             {TimedPowerSlot::Restart, false, QTime(0, 0)}};
        QCOMPARE(m_tick->powerSlots(), slotList);
        QVERIFY(m_dlg->isVisible()); // stays open
        QVERIFY(m_prompter->all().isEmpty());

        // A second save: the line shows its own time; the file changes in place.
        m_clock->advance(61'000);
        box("chkShutdown1")->setChecked(false);
        QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
        QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("提示: 14:06:10 设置保存成功！"));
        // Turning a slot off writes 0 but keeps its stored time.
        QCOMPARE(stored("Shutdown1"), QStringLiteral("0"));
        QCOMPARE(stored("ShutTime1"), QStringLiteral("22:30:00"));
        QCOMPARE(m_savedCalls, 2);
        QVERIFY(!m_tick->powerSlots().at(0).on);

        // TPM_SCREENSHOT=<file.png> keeps a picture of the dialog as it is now (for the docs),
        // under the skin the main window passes on to its dialogs.
        const QString picture = qEnvironmentVariable("TPM_SCREENSHOT");
        if (!picture.isEmpty()) {
            QFile skin(QDir::cleanPath(
                QStringLiteral(TPM_TEST_DATA_DIR "/../../src/ui/resources/style.qss")));
            QVERIFY(skin.open(QIODevice::ReadOnly));
            m_dlg->setStyleSheet(QString::fromUtf8(skin.readAll()));
            QVERIFY(m_dlg->grab().save(picture));
        }
    }

    void autorunEntryWrittenAndRemoved() {
        showDialog();
        box("chkAutorun")->setChecked(true);
        QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
        const QString entry = AutostartEntryPath(QStringLiteral("veltoTimingPlayMusic"));
        QVERIFY(entry.startsWith(m_config->path()));
        const QString text = QString::fromUtf8(readAll(entry));
        // The entry must hold an Exec line with the quoted path of the running executable, bounded
        // by newlines on both sides.
        QVERIFY2(text.contains(QStringLiteral("\nExec=") +
                               QuoteExecArgument(QCoreApplication::applicationFilePath()) +
                               QLatin1Char('\n')),
                 qPrintable(text));
        QCOMPARE(stored("Autorun"), QStringLiteral("-1"));
        QVERIFY(box("chkAutorun")->isChecked());

        // Unchecking and saving removes the entry file and stores Autorun as 0.
        box("chkAutorun")->setChecked(false);
        QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(stored("Autorun"), QStringLiteral("0"));
        // Saving again with nothing to remove says nothing.
        QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
        QVERIFY(m_prompter->all().isEmpty());
    }

    void refusedRegistration() {
        // A file where the autostart folder should be: the entry cannot be written.
        QFile blocker(m_config->path() + QStringLiteral("/autostart"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        showDialog();
        box("chkAutorun")->setChecked(true);
        box("chkRestart1")->setChecked(true);
        QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
        // Exactly one error is shown. The box is turned back off and Autorun is stored as 0, so
        // the dialog and the file agree with what really happened.
        QCOMPARE(m_prompter->errors,
                 QStringList{"设置【开机自动启动】失败，可能被360、金山等软件阻止！"});
        QVERIFY(!box("chkAutorun")->isChecked());
        QCOMPARE(stored("Autorun"), QStringLiteral("0"));
        QCOMPARE(stored("Restart1"), QStringLiteral("-1")); // the rest of the save goes on
        QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("提示: 14:05:09 设置保存成功！"));
        QCOMPARE(m_savedCalls, 1);
    }

    // A settings file that cannot be written: the reason is shown, nothing is said to be saved,
    // the file and the main window's slots stay as they were.
    void failedSaveIsShown() {
        const QByteArray text = "[Main]\nShutdown1=-1\nShutTime1=06:00:00\n";
        writeConfig(text);
        // Config.ini is made read-only for its owner so that the save cannot write it.
        QVERIFY(QFile::setPermissions(configPath(), QFile::ReadOwner));
        showDialog();
        box("chkRestart1")->setChecked(true);
        QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
        // Write permission is restored before any check. A failing check returns early, and this
        // way the temporary folder can still be cleaned up.
        QVERIFY(QFile::setPermissions(configPath(), QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(m_prompter->errors.size(), 1);
        QVERIFY2(m_prompter->errors[0].startsWith(QStringLiteral("无法写入“")) &&
                     m_prompter->errors[0].contains(configPath()),
                 qPrintable(m_prompter->errors[0]));
        // After the failed save the status line is left at its blank text, the file bytes are
        // unchanged, the callback is not called and the dialog stays open.
        QCOMPARE(child<QLabel>("lblMsg")->text(), QStringLiteral("提示: -"));
        QCOMPARE(readAll(configPath()), text);
        QCOMPARE(m_savedCalls, 0);
        QVERIFY(m_dlg->isVisible());
    }

    void resetThenCancelWritesNothing() {
        const QByteArray text = "[Main]\nAutorun=-1\nShutdown2=-1\nShutTime2=22:00:00\n"
                                "Restart1=-1\nRestTime1=05:00:00\n";
        writeConfig(text);
        // An entry is registered through WriteRegString, and its file is read back through
        // AutostartEntryPath. This lets the test show that cancelling leaves the entry untouched.
        QVERIFY(WriteRegString(TfrmSetting::kAutorunKey, TfrmSetting::kAutorunName,
                               QStringLiteral("/opt/tpm")));
        const QString entry = AutostartEntryPath(TfrmSetting::kAutorunName);
        const QByteArray entryText = readAll(entry);
        showDialog();
        // 全部取消 unchecks every box and disables every picker but keeps the times, and it writes
        // nothing by itself.
        QTest::mouseClick(child<QPushButton>("btnReset"), Qt::LeftButton);
        QVERIFY(!box("chkAutorun")->isChecked());
        for (int i = 0; i < kBoxes.size(); ++i) {
            QVERIFY(!box(kBoxes[i])->isChecked());
            QVERIFY(!picker(kPickers[i])->isEnabled());
        }
        QCOMPARE(picker("tpShutdown2")->time(), QTime(22, 0, 0)); // times stay
        QTest::mouseClick(child<QPushButton>("btnClose"), Qt::LeftButton);
        QVERIFY(!m_dlg->isVisible());
        QCOMPARE(readAll(configPath()), text);
        QCOMPARE(readAll(entry), entryText);
        QCOMPARE(m_savedCalls, 0);
        // Showing the dialog again reloads the unchanged file, so every box comes back checked.
        showDialog();
        QVERIFY(box("chkAutorun")->isChecked());
        QVERIFY(box("chkShutdown2")->isChecked());
        QVERIFY(picker("tpShutdown2")->isEnabled());
        QVERIFY(box("chkRestart1")->isChecked());
    }

    // The status line speaks only of a save that covers what the dialog shows: "全部取消" and
    // showing the dialog anew clear it.
    void statusLineClearedWhenNothingIsSaved() {
        // Each save sets the status line. 全部取消 and a new show both reset it to "提示: -".
        showDialog();
        auto* msg = child<QLabel>("lblMsg");
        QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
        QCOMPARE(msg->text(), QStringLiteral("提示: 14:05:09 设置保存成功！"));
        QTest::mouseClick(child<QPushButton>("btnReset"), Qt::LeftButton);
        QCOMPARE(msg->text(), QStringLiteral("提示: -"));
        QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
        QCOMPARE(msg->text(), QStringLiteral("提示: 14:05:09 设置保存成功！"));
        QTest::mouseClick(child<QPushButton>("btnClose"), Qt::LeftButton);
        showDialog();
        QCOMPARE(msg->text(), QStringLiteral("提示: -"));
    }

    // Escape closes without saving wherever the focus is; Enter saves (the default button)
    // unless the focus is on another button.
    void keys_data() {
        // Each row gives the widget to focus, the key to press, whether Config.ini should then
        // exist with the callback called once, and whether the dialog should still be visible.
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("saves");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("Esc on a box") << "chkShutdown1" << int(Qt::Key_Escape) << false << false;
        QTest::newRow("Esc on a picker") << "tpShutdown1" << int(Qt::Key_Escape) << false << false;
        QTest::newRow("Enter on a box") << "chkShutdown1" << int(Qt::Key_Return) << true << true;
        QTest::newRow("Enter on a picker") << "tpShutdown1" << int(Qt::Key_Return) << true << true;
        QTest::newRow("keypad Enter on a box")
            << "chkAutorun" << int(Qt::Key_Enter) << true << true;
        QTest::newRow("Enter on 保存") << "btnSave" << int(Qt::Key_Return) << true << true;
    }
    void keys() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        QFETCH(bool, saves);
        QFETCH(bool, staysOpen);
        showDialog();
        // The window has to be active before keys are sent, so that they reach the focused widget.
        QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
        box("chkShutdown1")->setChecked(true);
        picker("tpShutdown1")->setTime(QTime(22, 30, 0));
        QWidget* target = m_dlg->findChild<QWidget*>(focus);
        QVERIFY(target);
        target->setFocus();
        // Focus changes arrive through the event loop, so the test waits until the target really
        // has focus.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key(key));
        QCOMPARE(m_dlg->isVisible(), staysOpen);
        // No Config.ini exists before the key press, so whether the file exists afterwards shows
        // whether the key saved.
        QCOMPARE(QFile::exists(configPath()), saves);
        QCOMPARE(m_savedCalls, saves ? 1 : 0);
        if (saves)
            QCOMPARE(stored("ShutTime1"), QStringLiteral("22:30:00"));
    }
};

QTEST_MAIN(tst_ufrmSetting)
#include "tst_ufrmSetting.moc"
