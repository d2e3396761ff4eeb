/*
 * Creates every control of the shared plan editor at fixed pixel positions on a dialog about 580
 * wide, stacking four group boxes from top to bottom: name and schedule, music file, start and end
 * time, and limit range. Under them come the hidden zone row, the bold status line, the OK and
 * Cancel buttons, a file-open dialog and a one-second timer. Each control gets an object name
 * equal to its member name. The kind editors' constructors place their play-date input in gbTime
 * and change the limit-date controls, so all of these must exist before those constructors run.
 */
#include "ui/EditorControls.h"
#include "ui/LabelGaps.h"
#include "ui/ReadingOrder.h"
#include "ui/ScheduleChoice.h"
#include "ui/ZoneChoice.h"
#include "ui/ufrmEditMaster.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

// The dialog's controls at their design positions (a player's zone row moves the rows under
// it: placeZoneRow).
void TfrmEditMaster::buildLayout(PlanKind kind) {
    gbTime = new QGroupBox(QStringLiteral("定时信息"), this);
    gbTime->setObjectName(QStringLiteral("gbTime"));
    // The box is 98 high so that, besides the name row at y 26, a second row at y 62–66 holds the
    // play-date caption and the kind's own input.
    gbTime->setGeometry(8, 6, 564, 98);
    lblPlanName = AddLabel(gbTime, QStringLiteral("计划名称:"), 16, 30);
    edtPlanName = new QLineEdit(gbTime);
    edtPlanName->setObjectName(QStringLiteral("edtPlanName"));
    edtPlanName->setGeometry(88, 26, 270, 26);
    // Recurring plans belong to a schedule; one-time plans to none.
    lblSchedule = AddLabel(gbTime, QStringLiteral("作息方案:"), 372, 30);
    lblSchedule->setObjectName(QStringLiteral("lblSchedule"));
    cbbSchedule = MakeScheduleCombo(gbTime, "cbbSchedule");
    cbbSchedule->setGeometry(440, 26, 112, 26);
    lblSchedule->setVisible(kind != PlanKind::Once);
    cbbSchedule->setVisible(kind != PlanKind::Once);
    // Each kind puts its play-date input after this label; Tab reaches it after the name.
    lblPlayDate = AddLabel(gbTime, QStringLiteral("播放日期:"), 16, 66);
    KeepInReadingOrder(gbTime, edtPlanName);

    gbMusicUrl = new QGroupBox(QStringLiteral("播放内容（MP3格式，支持拖放）"), this);
    gbMusicUrl->setObjectName(QStringLiteral("gbMusicUrl"));
    gbMusicUrl->setGeometry(8, 112, 564, 68);
    AddLabel(gbMusicUrl, QStringLiteral("音乐文件:"), 16, 32);
    edtMusicUrl = new QLineEdit(gbMusicUrl);
    edtMusicUrl->setObjectName(QStringLiteral("edtMusicUrl"));
    edtMusicUrl->setGeometry(88, 28, 424, 26);
    btnSelectFile = new QToolButton(gbMusicUrl);
    btnSelectFile->setObjectName(QStringLiteral("btnSelectFile"));
    btnSelectFile->setToolTip(QStringLiteral("选择音乐文件"));
    // The button's folder icon comes from the current style, so it follows the platform theme.
    btnSelectFile->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    btnSelectFile->setGeometry(518, 26, 32, 30);

    gbPlayType = new QGroupBox(QStringLiteral("播放时间"), this);
    gbPlayType->setObjectName(QStringLiteral("gbPlayType"));
    gbPlayType->setGeometry(8, 188, 564, 116);
    lbl6 = AddLabel(gbPlayType,
                    QStringLiteral("温馨提示: 音乐播放结束或到了结束时间则该计划成功完成"), 16, 26);
    lbl6->setObjectName(QStringLiteral("lbl6"));
    lbl2 = AddLabel(gbPlayType,
                    QStringLiteral("开始时间:               :              :                   "
                                   "结束时间:              :              :"),
                    16, 58);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    // Built in caption order, begin hour to end second, because PlaceInLabelGaps pairs each list
    // with a gap index in this same order.
    cbbBeginHour = AddTimeList("cbbBeginHour");
    cbbBeginMinute = AddTimeList("cbbBeginMinute");
    cbbBeginSecond = AddTimeList("cbbBeginSecond");
    cbbEndHour = AddTimeList("cbbEndHour");
    cbbEndMinute = AddTimeList("cbbEndMinute");
    cbbEndSecond = AddTimeList("cbbEndSecond");
    // The caption's blanks leave room for the lists; its colons fall between them.
    PlaceInLabelGaps(lbl2,
                     {{cbbBeginHour, 0},
                      {cbbBeginMinute, 1},
                      {cbbBeginSecond, 2},
                      {cbbEndHour, 3},
                      {cbbEndMinute, 4},
                      {cbbEndSecond, -1}},
                     54);
    lblPlanLong = AddLabel(gbPlayType, QStringLiteral("持续时长:"), 16, 88);
    lblPlanLong->setObjectName(QStringLiteral("lblPlanLong"));
    // The caption is widened to 520 while keeping its height, so the longer text that
    // ComputePlanLong writes fits inside the 564-wide box and is not clipped to the caption's
    // size.
    lblPlanLong->resize(520, lblPlanLong->height());

    gbLimitDate = new QGroupBox(
        QStringLiteral("限制播放日期（如果打上勾 √ ，那么该计划只在以下日期范围内播放）"), this);
    gbLimitDate->setObjectName(QStringLiteral("gbLimitDate"));
    gbLimitDate->setGeometry(8, 312, 564, 68);
    chkLimitDate = new QCheckBox(QStringLiteral("日期范围:"), gbLimitDate);
    chkLimitDate->setObjectName(QStringLiteral("chkLimitDate"));
    chkLimitDate->setGeometry(16, 30, 90, 24);
    deLimitBeginDate = MakeDateEdit(gbLimitDate, "deLimitBeginDate");
    deLimitBeginDate->setGeometry(108, 29, 130, 26);
    AddLabel(gbLimitDate, QStringLiteral("至"), 248, 33);
    deLimitEndDate = MakeDateEdit(gbLimitDate, "deLimitEndDate");
    deLimitEndDate->setGeometry(272, 29, 130, 26);
    // Both dates start disabled to match chkLimitDate, which starts unchecked.
    deLimitBeginDate->setEnabled(false);
    deLimitEndDate->setEnabled(false);

    // Under the limit dates on a player; the rows below it move down (placeZoneRow).
    m_zoneChoice = new ZoneChoice(this);
    // Its band, y 388 to 444, overlaps the status line and the buttons below, so the row starts
    // hidden; placeZoneRow moves those rows down when it is shown.
    m_zoneChoice->setGeometry(8, 388, 564, 56);
    m_zoneChoice->hide();

    lblMsg = new QLabel(QStringLiteral("提示:-"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    QFont bold = lblMsg->font();
    bold.setBold(true);
    lblMsg->setFont(bold);
    // At y 394 the status line sits in the zone row's band, which holds only while that row is
    // hidden.
    lblMsg->setGeometry(14, 394, 552, 22);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // Being the default button, OK is pressed when Enter is hit in a line edit of the dialog.
    btnOK->setDefault(true);
    btnOK->setGeometry(384, 428, 88, 32);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(480, 428, 88, 32);

    dlgSelectFile = new QFileDialog(this);
    dlgSelectFile->setObjectName(QStringLiteral("dlgSelectFile"));
    // Only one file that already exists can be picked, and it is opened for reading, not saved.
    dlgSelectFile->setFileMode(QFileDialog::ExistingFile);
    dlgSelectFile->setAcceptMode(QFileDialog::AcceptOpen);

    tmrAutoCleanMsg = new QTimer(this);
    tmrAutoCleanMsg->setObjectName(QStringLiteral("tmrAutoCleanMsg"));
    // Each timeout is one tick of tmrAutoCleanMsgTimer, so the countdown from 5 cleans the status
    // line after about five seconds.
    tmrAutoCleanMsg->setInterval(1000);
}
