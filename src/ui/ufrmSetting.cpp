/*
 * Dialog for autostart, three daily shutdown and three daily restart times, and the web page group
 * (WebSettingsGroup). slotControls() lists each box with its picker, and its order is shared by
 * the layout, LoadSetting() and btnSaveClick(), so slot i of the stored settings always meets the
 * same pair of controls. A non-spontaneous show reloads every control from ReadSettings() and
 * clears the status line. 保存 first asks the web group for a refusal. It then writes the window
 * part with SaveWindowSettings() and the web part with WriteWebSettings() on top of what was
 * stored, calls onSaved and reports success in lblMsg.
 */
#include "ui/ufrmSetting.h"

#include "core/Clock.h"
#include "core/model/RegionalFormats.h"
#include "platform/SettingsSave.h"
#include "ui/Boxes.h"
#include "ui/WebSettingsGroup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <utility>

const QString TfrmSetting::kAutorunName = ::kAutorunName;
const QString TfrmSetting::kAutorunKey = ::kAutorunKey;

namespace {

const QString kHint =
    QStringLiteral("提示: \r\n若设置失败或无效，通常是启动项被360、金山等阻止引起，"
                   "\r\n请选择“允许”以保证设置成功生效。\r\n");
// The status line's "nothing to report" text, set again whenever nothing has been saved since the
// dialog was shown anew, a save failed or 全部取消 changed the boxes.
const QString kNoMessage = QStringLiteral("提示: -");

} // namespace

// CustomizeWindowHint with the listed hints gives a title bar with a system menu, minimize and
// close, and no maximize button.
TfrmSetting::TfrmSetting(Clock& clock, std::function<void()> onSaved, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_clock(clock), m_onSaved(std::move(onSaved)) {
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("系统设置"));
    // Set before any child exists so every control inherits the 13-pixel font, and the size hint
    // taken at the end measures the texts in it.
    QFont dialogFont = font();
    dialogFont.setPixelSize(13);
    setFont(dialogFont);

    // Laid out by layouts from the design positions: the hint on top, the check boxes in a
    // column from x = 71 with their pickers beside them, the status line and the three buttons
    // below; the dialog takes the size its texts need at the installed fonts, at least the
    // design size, and keeps it.
    lbl1 = new QLabel(kHint, this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    lbl1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    chkAutorun = addCheckBox("chkAutorun", QStringLiteral("开机自动启动"));
    chkShutdown1 = addCheckBox("chkShutdown1", QStringLiteral("定时关机1  (24小时制):"));
    // Each picker is made after its box and is given that box, because it copies the box's state
    // and follows its toggled signal from then on.
    tpShutdown1 = addTimePicker("tpShutdown1", chkShutdown1);
    chkShutdown2 = addCheckBox("chkShutdown2", QStringLiteral("定时关机2  (24小时制):"));
    tpShutdown2 = addTimePicker("tpShutdown2", chkShutdown2);
    chkShutdown3 = addCheckBox("chkShutdown3", QStringLiteral("定时关机3  (24小时制):"));
    tpShutdown3 = addTimePicker("tpShutdown3", chkShutdown3);
    chkRestart1 = addCheckBox("chkRestart1", QStringLiteral("定时重启1  (24小时制):"));
    tpRestart1 = addTimePicker("tpRestart1", chkRestart1);
    chkRestart2 = addCheckBox("chkRestart2", QStringLiteral("定时重启2  (24小时制):"));
    tpRestart2 = addTimePicker("tpRestart2", chkRestart2);
    chkRestart3 = addCheckBox("chkRestart3", QStringLiteral("定时重启3  (24小时制):"));
    tpRestart3 = addTimePicker("tpRestart3", chkRestart3);
    grpWeb = new WebSettingsGroup(this);

    lblMsg = new QLabel(kNoMessage, this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    QFont bold = lblMsg->font();
    bold.setBold(true);
    lblMsg->setFont(bold);

    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Enter in the dialog presses 保存.
    btnSave->setDefault(true);
    btnReset = new QPushButton(QStringLiteral("全部取消"), this);
    btnReset->setObjectName(QStringLiteral("btnReset"));
    btnClose = new QPushButton(QStringLiteral("取消"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    // Keeps the picker column from shrinking below 80 pixels, whatever the time format's width.
    grid->setColumnMinimumWidth(1, 80);
    int row = 0;
    grid->addWidget(chkAutorun, row++, 0, 1, 2);
    grid->addWidget(addBevel("sbvl1"), row++, 0, 1, 2);
    for (const SlotControls& slot : slotControls()) {
        // chkRestart1 is the first restart slot in slotControls(), so the second separator falls
        // between the shutdown and restart groups.
        if (slot.box == chkRestart1)
            grid->addWidget(addBevel("sbvl2"), row++, 0, 1, 2);
        grid->addWidget(slot.box, row, 0);
        grid->addWidget(slot.picker, row++, 1);
    }
    grid->addWidget(lblMsg, row++, 0, 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(17);
    for (QPushButton* b : {btnSave, btnReset, btnClose}) {
        b->setMinimumSize(75, 25);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, row++, 0, 1, 2);

    // The web page's group to the right of the column, as tall as it.
    auto* body = new QHBoxLayout;
    // With the page's left margin of 5 this puts the check box column at x = 5 + 66 = 71.
    body->addSpacing(66);
    body->addLayout(grid);
    body->addSpacing(24);
    body->addWidget(grpWeb, 0, Qt::AlignTop);
    body->addStretch(1);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(5, 5, 5, 12);
    page->setSpacing(6);
    page->addWidget(lbl1);
    page->addLayout(body);
    page->addStretch(1);
    // The design size at least; more where the installed fonts need it; never resized.
    setMinimumSize(404, 403);
    // For example, a size hint of 430 x 390 gives a fixed 430 x 403: the wider text wins, and the
    // design height is kept.
    setFixedSize(sizeHint().expandedTo(QSize(404, 403)));

    connect(btnSave, &QPushButton::clicked, this, &TfrmSetting::btnSaveClick);
    connect(btnReset, &QPushButton::clicked, this, &TfrmSetting::btnResetClick);
    // 取消 only closes the dialog; edits are dropped because the next non-spontaneous show reloads
    // the controls.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

QCheckBox* TfrmSetting::addCheckBox(const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, this);
    box->setObjectName(QLatin1String(name));
    return box;
}

QTimeEdit* TfrmSetting::addTimePicker(const char* name, QCheckBox* pairedBox) {
    // Starts at midnight and disabled, since the box is unchecked at construction; LoadSetting()
    // then sets both.
    auto* picker = new QTimeEdit(QTime(0, 0, 0), this);
    picker->setObjectName(QLatin1String(name));
    picker->setDisplayFormat(QLatin1String(kTimeFormat));
    picker->setEnabled(pairedBox->isChecked());
    // The picker follows its box, also when the box is changed by loading or "全部取消".
    connect(pairedBox, &QCheckBox::toggled, picker, &QWidget::setEnabled);
    return picker;
}

QFrame* TfrmSetting::addBevel(const char* name) {
    auto* bevel = new QFrame(this);
    bevel->setObjectName(QLatin1String(name));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

// Built anew on each call from the member pointers: the three shutdown slots first, then the three
// restart slots.
QList<TfrmSetting::SlotControls> TfrmSetting::slotControls() const {
    return {{TimedPowerSlot::Shutdown, chkShutdown1, tpShutdown1},
            {TimedPowerSlot::Shutdown, chkShutdown2, tpShutdown2},
            {TimedPowerSlot::Shutdown, chkShutdown3, tpShutdown3},
            {TimedPowerSlot::Restart, chkRestart1, tpRestart1},
            {TimedPowerSlot::Restart, chkRestart2, tpRestart2},
            {TimedPowerSlot::Restart, chkRestart3, tpRestart3}};
}

void TfrmSetting::LoadSetting() {
    const Settings settings = ReadSettings();
    chkAutorun->setChecked(settings.autorun);
    const QList<SlotControls> controls = slotControls();
    // Runs over the shorter of the two lists. If the file holds only four slots, chkRestart2,
    // chkRestart3 and their pickers keep whatever they showed before. setChecked() also enables or
    // disables each picker through the toggled connection.
    for (qsizetype i = 0; i < controls.size() && i < settings.powerSlots.size(); ++i) {
        controls[i].box->setChecked(settings.powerSlots[i].on);
        controls[i].picker->setTime(settings.powerSlots[i].time);
    }
    grpWeb->load(settings);
}

void TfrmSetting::showWebPage(const QString& url, const QString& fingerprint) {
    grpWeb->showServed(url, fingerprint);
}

void TfrmSetting::showEvent(QShowEvent* event) {
    // A window restored from the task bar is not shown anew; keep its edits then. Shown anew,
    // it holds the stored values and nothing has been saved yet.
    if (!event->spontaneous()) {
        LoadSetting();
        lblMsg->setText(kNoMessage);
    }
    QDialog::showEvent(event);
}

void TfrmSetting::keyPressEvent(QKeyEvent* event) {
    // Escape goes through close(), as 取消 does; every other key keeps QDialog's handling.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmSetting::btnSaveClick() {
    // The web values are judged before anything is written, so a refusal there saves nothing at
    // all.
    if (const QString refusal = grpWeb->refusal(); !refusal.isEmpty()) {
        ShowErrorBox(refusal);
        lblMsg->setText(kNoMessage);
        return;
    }
    FDir = QCoreApplication::applicationFilePath();
    FKey = kAutorunKey;
    FName = kAutorunName;

    Settings wanted;
    wanted.autorun = chkAutorun->isChecked();
    // Emptied so the list holds exactly the six slots appended below, in slotControls() order,
    // whatever Settings starts with.
    wanted.powerSlots.clear();
    for (const SlotControls& slot : slotControls())
        wanted.powerSlots.append({slot.action, slot.box->isChecked(), slot.picker->time()});
    const SettingsSaveResult result = SaveWindowSettings(wanted);
    if (!result.autorunRefusal.isEmpty()) {
        ShowErrorBox(result.autorunRefusal);
        // A refused autostart entry is shown and its box unchecked to match, but the rest of the
        // save still goes on.
        chkAutorun->setChecked(false);
    }
    // When the window part is not saved, onSaved is not called and no success is shown.
    if (!result.saved) {
        ShowErrorBox(result.error);
        lblMsg->setText(kNoMessage);
        return;
    }
    // [Main] is saved and applies whatever becomes of [Web].
    Settings settings = result.stored;
    // The web values are added to the settings SaveWindowSettings() reports as stored, not to the
    // wanted ones, so WriteWebSettings() writes them next to what is actually in the file.
    grpWeb->store(&settings);
    QString webError;
    const bool webSaved = WriteWebSettings(settings, &webError);
    // Called before the web result is checked, since the main part is already saved and must be
    // re-read even when the web part failed.
    if (m_onSaved)
        m_onSaved();
    if (!webSaved) {
        ShowErrorBox(webError);
        lblMsg->setText(kNoMessage);
        return;
    }

    // The time comes from the injected Clock, not directly from the system time.
    lblMsg->setText(QStringLiteral("提示: ") + m_clock.now().toString(QLatin1String(kTimeFormat)) +
                    QStringLiteral(" 设置保存成功！"));
}

void TfrmSetting::btnResetClick() {
    // Only check boxes whose parent is the dialog itself are found: the seven made by
    // addCheckBox(). Boxes parented inside grpWeb are not direct children. Unchecking each one
    // also disables its picker but keeps its time.
    const auto boxes = findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly);
    for (QCheckBox* box : boxes)
        box->setChecked(false);
    // Nothing is saved yet: an earlier success must not seem to cover these changes.
    lblMsg->setText(kNoMessage);
}
