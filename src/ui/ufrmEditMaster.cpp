/*
 * Base editor for plans, shared by the editors of the different plan kinds. buildLayout lays out
 * the inputs for the kind. The time combos recompute the duration on each user change. ContentPlan
 * gathers the inputs, with ReadPlayDate supplying the kind's play date. btnOKClick checks the plan
 * and, if the zone row is visible, its zones, and then adds or modifies. On a machine that follows
 * the central schedule the zone row is shown and the message and buttons move down by
 * kZoneRowHeight. Status messages clear themselves after kAutoCleanTicks timer ticks, and files
 * dropped onto the dialog fill the music path.
 */
#include "ui/ufrmEditMaster.h"

#include "core/model/PlanEditing.h"
#include "core/model/RegionalFormats.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/playback/Player.h"
#include "ui/Boxes.h"
#include "ui/ScheduleChoice.h"
#include "ui/ZoneChoice.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTime>
#include <QTimer>
#include <QToolButton>

namespace {

// The status line's resting text, which tmrAutoCleanMsgTimer puts back.
const QString kTip = QStringLiteral("提示: ");
constexpr int kAutoCleanTicks = 5;
// The dialog's height on a single machine, and what the zone row adds on a player.
constexpr int kDialogHeight = 472;
constexpr int kZoneRowHeight = 64;

// The last four characters lower-cased, letters A to Z only.
bool isMp3Name(const QString& path) {
    QString tail = path.right(4);
    for (QChar& c : tail) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return tail == QLatin1String(".mp3");
}

// Returns false for a null data pointer as well as for data without URLs.
bool hasFiles(const QMimeData* data) {
    return data && data->hasUrls();
}

} // namespace

TfrmEditMaster::TfrmEditMaster(PlanLists& lists, Reporter& reporter, PlanKind kind, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_lists(lists), m_reporter(reporter), m_kind(kind) {
    setObjectName(QStringLiteral("frmEditMaster"));
    setWindowTitle(QStringLiteral("增加、修改模板窗口"));
    QFont dialogFont = font();
    dialogFont.setPixelSize(13);
    setFont(dialogFont);
    setFixedSize(580, kDialogHeight);
    // The dialog itself accepts drops; the handlers below take only data that has URLs.
    setAcceptDrops(true);

    buildLayout(kind);

    connect(btnSelectFile, &QToolButton::clicked, this, &TfrmEditMaster::btnSelectFileClick);
    connect(chkLimitDate, &QCheckBox::toggled, this, &TfrmEditMaster::chkLimitDateClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmEditMaster::btnCancelClick);
    connect(tmrAutoCleanMsg, &QTimer::timeout, this, &TfrmEditMaster::tmrAutoCleanMsgTimer);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Dropped files go to the dialog, also when dropped over a text box.
    edtPlanName->setAcceptDrops(false);
    edtMusicUrl->setAcceptDrops(false);
}

// The mode decides whose zones are read (the plan's or the player's), so the zone row is placed
// and refilled after each change of mode.
void TfrmEditMaster::setMode(EditMode mode) {
    m_mode = mode;
    ApplyEditMode(btnOK, mode);
    placeZoneRow();
    fillZones();
}

// On a player the shift is 64, which gives lblMsg at y 458, the buttons at y 492 and a height of
// 536. Otherwise the shift is 0 and the dialog keeps its single-machine height of 472.
void TfrmEditMaster::placeZoneRow() {
    const bool player = FollowsCentralSchedule();
    const int shift = player ? kZoneRowHeight : 0;
    m_zoneChoice->setVisible(player);
    lblMsg->move(14, 394 + shift);
    btnOK->move(384, 428 + shift);
    btnCancel->move(480, 428 + shift);
    setFixedSize(580, kDialogHeight + shift);
}

// In Modify mode the zones come from m_planId, so the plan's id must be set (by InitDataMaster)
// before this runs. In Add mode the player's own zone is used.
void TfrmEditMaster::fillZones() {
    if (FollowsCentralSchedule())
        m_zoneChoice->fillFromLocalCopy(m_lists.db(), m_reporter,
                                        m_mode == EditMode::Modify ? std::optional(m_planId)
                                                                   : std::nullopt);
}

void TfrmEditMaster::CleanContent() {
    edtPlanName->clear();
}

QLabel* TfrmEditMaster::AddLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

// The name decides the items: the two hour names get hours, the two minute names get minutes, and
// any other name gets seconds.
QComboBox* TfrmEditMaster::AddTimeList(const char* name) {
    auto* combo = new QComboBox(gbPlayType);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(false);
    combo->resize(54, 26);
    if (qstrcmp(name, "cbbBeginHour") == 0 || qstrcmp(name, "cbbEndHour") == 0)
        FillHourItems(combo);
    else if (qstrcmp(name, "cbbBeginMinute") == 0 || qstrcmp(name, "cbbEndMinute") == 0)
        FillMinuteItems(combo);
    else
        FillSecondItems(combo);
    // Only a change by the user recomputes: the fill and SelectComboItem are silent.
    connect(combo, &QComboBox::currentIndexChanged, this, &TfrmEditMaster::cbbBeginHourChange);
    return combo;
}

void TfrmEditMaster::SetMessage(const QString& text) {
    lblMsg->setText(text);
}

void TfrmEditMaster::cbbBeginHourChange() {
    ComputePlanLong();
}

// Reads the combos' text as numbers. For example, "08", "30" and "00" give 08:30:00.
QTime TfrmEditMaster::beginTime() const {
    return QTime(cbbBeginHour->currentText().toInt(), cbbBeginMinute->currentText().toInt(),
                 cbbBeginSecond->currentText().toInt());
}

QTime TfrmEditMaster::endTime() const {
    return QTime(cbbEndHour->currentText().toInt(), cbbEndMinute->currentText().toInt(),
                 cbbEndSecond->currentText().toInt());
}

// The end must be strictly later than the begin, so an equal time is refused. For example,
// 08:00:00 to 08:05:30 passes 330000 ms to MillisecondToHHMMSS.
void TfrmEditMaster::ComputePlanLong() {
    const QTime begin = beginTime();
    const QTime end = endTime();
    if (end > begin)
        lblPlanLong->setText(QStringLiteral("持续时长: ") +
                             Player::MillisecondToHHMMSS(begin.msecsTo(end)));
    else
        lblPlanLong->setText(QStringLiteral("持续时长:【结束时间】必须大于【开始时间】！"));
}

// A plan of the Once kind keeps the default schedule. The limit dates are read only while the
// limit box is ticked.
Plan TfrmEditMaster::ContentPlan() const {
    Plan plan;
    plan.id = m_planId;
    plan.kind = m_kind;
    plan.name = edtPlanName->text().trimmed();
    ReadPlayDate(&plan);
    plan.music = edtMusicUrl->text().trimmed();
    if (m_kind != PlanKind::Once)
        plan.schedule = ChosenSchedule(cbbSchedule);
    plan.begin = beginTime();
    plan.end = endTime();
    plan.unlimited = !chkLimitDate->isChecked();
    if (!plan.unlimited) {
        plan.limitBegin = deLimitBeginDate->date();
        plan.limitEnd = deLimitEndDate->date();
    }
    return plan;
}

void TfrmEditMaster::focusField(EditField field) {
    if (field == EditField::Name)
        edtPlanName->setFocus();
    else if (field == EditField::Music)
        edtMusicUrl->setFocus();
}

void TfrmEditMaster::InitDataMaster(const Plan& plan, bool withLimit) {
    m_planId = plan.id;
    edtPlanName->setText(plan.name);
    edtMusicUrl->setText(plan.music);
    ShowSchedule(cbbSchedule, plan.schedule);
    // The field is 0 for hour, 1 for minute and 2 for second. The value is written with two
    // digits, so 7 becomes "07" to match the items. A time that is not valid leaves its combos
    // unchanged.
    const auto select = [](QComboBox* combo, const QTime& time, int field) {
        if (!time.isValid())
            return;
        const int value = field == 0 ? time.hour() : field == 1 ? time.minute() : time.second();
        SelectComboItem(combo, QString::asprintf("%.2d", value));
    };
    select(cbbBeginHour, plan.begin, 0);
    select(cbbBeginMinute, plan.begin, 1);
    select(cbbBeginSecond, plan.begin, 2);
    select(cbbEndHour, plan.end, 0);
    select(cbbEndMinute, plan.end, 1);
    select(cbbEndSecond, plan.end, 2);
    // With withLimit false, both the duration text and the date limit are left out.
    if (withLimit)
        ComputePlanLong();
    chkLimitDate->setChecked(false);
    chkLimitDateClick(); // also when the box was unchecked already
    if (withLimit && !plan.unlimited) {
        chkLimitDate->setChecked(true);
        deLimitBeginDate->setDate(plan.limitBegin);
        deLimitEndDate->setDate(plan.limitEnd);
    }
}

void TfrmEditMaster::DragFiles(const QList<QUrl>& urls) {
    SetMessage(QString());
    for (const QUrl& url : urls) {
        // A URL that is not a local file is kept as its full string.
        const QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
        if (!isMp3Name(path)) {
            SetMessage(QStringLiteral("提示: 只能选择mp3！"));
            return;
        }
        edtMusicUrl->setText(path);
    }
}

void TfrmEditMaster::btnSelectFileClick() {
    dlgSelectFile->setNameFilter(QStringLiteral("Mp3音乐 (*.mp3)"));
    // Only the first selected file is used.
    if (dlgSelectFile->exec() == QDialog::Accepted && !dlgSelectFile->selectedFiles().isEmpty())
        edtMusicUrl->setText(dlgSelectFile->selectedFiles().constFirst());
}

void TfrmEditMaster::chkLimitDateClick() {
    const bool on = chkLimitDate->isChecked();
    deLimitBeginDate->setEnabled(on);
    deLimitEndDate->setEnabled(on);
}

void TfrmEditMaster::btnOKClick() {
    // Starting the timer on every OK makes the message that follows clear itself after the
    // countdown.
    if (!tmrAutoCleanMsg->isActive())
        tmrAutoCleanMsg->start();
    const Plan plan = ContentPlan();
    // A refusal goes to the status line in both modes.
    if (const EditOutcome checked = PlanEditing::Check(plan); !checked.ok) {
        SetMessage(checked.message);
        focusField(checked.field);
        return;
    }
    std::optional<PlanZones> zones;
    // Zones are checked and sent only when the zone row is visible; otherwise zones stays empty
    // for AddPlan and ModifyPlan.
    if (!m_zoneChoice->isHidden()) {
        zones = m_zoneChoice->chosen();
        if (const EditOutcome checked = PlanEditing::Check(*zones); !checked.ok) {
            SetMessage(checked.message);
            m_zoneChoice->setFocus();
            return;
        }
    }
    PlanEditing editing(m_lists, Actor::LocalWindow(), m_reporter);
    if (m_mode == EditMode::Add) {
        const EditOutcome added = editing.AddPlan(plan, zones);
        if (!added.message.isEmpty())
            SetMessage(added.message);
        if (added.ok)
            CleanContent();
        return;
    }
    const EditOutcome modified = editing.ModifyPlan(plan, zones);
    if (!modified.message.isEmpty())
        ShowInfoBox(modified.message); // the dialog closes, so the outcome goes into a box
    if (!modified.ok)
        return;
    if (m_cleanAfterModify)
        CleanContent();
    close();
}

// Counts down m_autoCleanCount on each timeout. When the count reaches zero, the tip is restored,
// the timer stops and the count goes back to kAutoCleanTicks for the next message.
void TfrmEditMaster::tmrAutoCleanMsgTimer() {
    if (--m_autoCleanCount > 0)
        return;
    SetMessage(kTip);
    tmrAutoCleanMsg->stop();
    m_autoCleanCount = kAutoCleanTicks;
}

void TfrmEditMaster::btnCancelClick() {
    close();
}

bool TfrmEditMaster::FormKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    close();
    return true;
}

// The schedule choices are refilled on every show. The zone row is redone only when its visibility
// no longer matches whether the machine follows the central schedule.
void TfrmEditMaster::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FillScheduleChoices(cbbSchedule, m_lists);
    if (m_zoneChoice->isHidden() == FollowsCentralSchedule()) { // shown without setMode
        placeZoneRow();
        fillZones();
    }
    edtPlanName->setFocus();
}

void TfrmEditMaster::keyPressEvent(QKeyEvent* event) {
    // Keys a control leaves unused come here, so Esc closes from any control.
    if (!FormKeyDown(event))
        QDialog::keyPressEvent(event);
}

// Drag enter and drag move accept only data with URLs, so only such data reaches dropEvent.
void TfrmEditMaster::dragEnterEvent(QDragEnterEvent* event) {
    if (hasFiles(event->mimeData()))
        event->acceptProposedAction();
}

void TfrmEditMaster::dragMoveEvent(QDragMoveEvent* event) {
    if (hasFiles(event->mimeData()))
        event->acceptProposedAction();
}

// The action is accepted even when DragFiles refused a file, because the refusal is shown in the
// status line.
void TfrmEditMaster::dropEvent(QDropEvent* event) {
    if (!hasFiles(event->mimeData()))
        return;
    DragFiles(event->mimeData()->urls());
    event->acceptProposedAction();
}
