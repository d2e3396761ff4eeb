#include "ui/ufrmEditMaster.h"

#include "core/messages/Prompter.h"
#include "core/model/PlanStore.h"
#include "core/model/RegionalFormats.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/model/uVirtualTreeHelper.h"
#include "core/playback/Player.h"
#include "ui/LabelGaps.h"
#include "ui/ReadingOrder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTime>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kTip = QStringLiteral("提示: ");
constexpr int kAutoCleanTicks = 5;

void fillNumbers(QComboBox* combo, int last) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (int i = 0; i <= last; ++i)
        combo->addItem(QString::asprintf("%.2d", i));
    combo->setCurrentIndex(0);
}

// The last four characters lower-cased, letters A to Z only.
bool isMp3Name(const QString& path) {
    QString tail = path.right(4);
    for (QChar& c : tail) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    }
    return tail == QLatin1String(".mp3");
}

bool hasFiles(const QMimeData* data) {
    return data && data->hasUrls();
}

} // namespace

void SelectComboItem(QComboBox* combo, const QString& text) {
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(i);
            return;
        }
    }
}

void FillHourItems(QComboBox* combo) {
    fillNumbers(combo, 23);
}

void FillMinuteItems(QComboBox* combo) {
    fillNumbers(combo, 59);
}

void FillSecondItems(QComboBox* combo) {
    fillNumbers(combo, 59);
}

QString WithoutQuotes(const QString& text) {
    QString s = text;
    return s.remove(QLatin1Char('\''));
}

QDateEdit* MakeDateEdit(QWidget* parent, const char* name) {
    auto* edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setObjectName(QLatin1String(name));
    edit->setDisplayFormat(QLatin1String(kDateFormat));
    edit->setCalendarPopup(true);
    edit->setAcceptDrops(false);
    if (auto* text = edit->findChild<QLineEdit*>())
        text->setAcceptDrops(false);
    return edit;
}

void ApplyEditMode(QPushButton* ok, EditMode mode) {
    ok->setText(mode == EditMode::Add ? QStringLiteral("添加") : QStringLiteral("修改"));
}

TfrmEditMaster::TfrmEditMaster(PlanLists& lists, const QString& planType, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_lists(lists), m_planType(planType) {
    setObjectName(QStringLiteral("frmEditMaster"));
    setWindowTitle(QStringLiteral("增加、修改模板窗口"));
    QFont dialogFont = font();
    dialogFont.setPixelSize(13);
    setFont(dialogFont);
    setFixedSize(580, 472);
    setAcceptDrops(true);

    gbTime = new QGroupBox(QStringLiteral("定时信息"), this);
    gbTime->setObjectName(QStringLiteral("gbTime"));
    gbTime->setGeometry(8, 6, 564, 98);
    lblPlanName = AddLabel(gbTime, QStringLiteral("计划名称:"), 16, 30);
    edtPlanName = new QLineEdit(gbTime);
    edtPlanName->setObjectName(QStringLiteral("edtPlanName"));
    edtPlanName->setGeometry(88, 26, 300, 26);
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
    deLimitBeginDate->setEnabled(false);
    deLimitEndDate->setEnabled(false);

    lblMsg = new QLabel(QStringLiteral("提示:-"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    QFont bold = lblMsg->font();
    bold.setBold(true);
    lblMsg->setFont(bold);
    lblMsg->setGeometry(14, 394, 552, 22);

    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnOK->setGeometry(384, 428, 88, 32);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(480, 428, 88, 32);

    dlgSelectFile = new QFileDialog(this);
    dlgSelectFile->setObjectName(QStringLiteral("dlgSelectFile"));
    dlgSelectFile->setFileMode(QFileDialog::ExistingFile);
    dlgSelectFile->setAcceptMode(QFileDialog::AcceptOpen);

    tmrAutoCleanMsg = new QTimer(this);
    tmrAutoCleanMsg->setObjectName(QStringLiteral("tmrAutoCleanMsg"));
    tmrAutoCleanMsg->setInterval(1000);

    connect(btnSelectFile, &QToolButton::clicked, this, &TfrmEditMaster::btnSelectFileClick);
    connect(chkLimitDate, &QCheckBox::toggled, this, &TfrmEditMaster::chkLimitDateClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmEditMaster::btnCancelClick);
    connect(tmrAutoCleanMsg, &QTimer::timeout, this, &TfrmEditMaster::tmrAutoCleanMsgTimer);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    // Dropped files go to the dialog, also when dropped over a text box.
    edtPlanName->setAcceptDrops(false);
    edtMusicUrl->setAcceptDrops(false);
}

void TfrmEditMaster::setMode(EditMode mode) {
    m_mode = mode;
    ApplyEditMode(btnOK, mode);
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

void TfrmEditMaster::ComputePlanLong() {
    FBeginTime = cbbBeginHour->currentText() + QLatin1Char(':') + cbbBeginMinute->currentText() +
                 QLatin1Char(':') + cbbBeginSecond->currentText();
    FEndTime = cbbEndHour->currentText() + QLatin1Char(':') + cbbEndMinute->currentText() +
               QLatin1Char(':') + cbbEndSecond->currentText();
    const QTime begin = QTime::fromString(FBeginTime, QLatin1String(kTimeFormat));
    const QTime end = QTime::fromString(FEndTime, QLatin1String(kTimeFormat));
    if (end > begin)
        lblPlanLong->setText(QStringLiteral("持续时长: ") +
                             Player::MillisecondToHHMMSS(begin.msecsTo(end)));
    else
        lblPlanLong->setText(QStringLiteral("持续时长:【结束时间】必须大于【开始时间】！"));
}

bool TfrmEditMaster::TakePlanName() {
    FPlanName = edtPlanName->text().trimmed();
    if (FPlanName.isEmpty()) {
        SetMessage(QStringLiteral("提示: 请填写计划名称！"));
        edtPlanName->setFocus();
        return false;
    }
    return true;
}

bool TfrmEditMaster::GetContentMaster() {
    FMusicUrl = edtMusicUrl->text().trimmed();
    if (FMusicUrl.isEmpty()) {
        SetMessage(QStringLiteral("提示: 请输入播放内容！"));
        edtMusicUrl->setFocus();
        return false;
    }
    ComputePlanLong();
    const QTime begin = QTime::fromString(FBeginTime, QLatin1String(kTimeFormat));
    const QTime end = QTime::fromString(FEndTime, QLatin1String(kTimeFormat));
    if (!(end > begin)) {
        SetMessage(QStringLiteral("提示: 【结束时间】必须大于【开始时间】！"));
        return false;
    }
    if (chkLimitDate->isChecked()) {
        if (deLimitEndDate->date() < deLimitBeginDate->date()) {
            SetMessage(QStringLiteral("提示: 必须【开始日期】<=【结束日期】！"));
            return false;
        }
        FLimitBeginDate = deLimitBeginDate->date().toString(QLatin1String(kDateFormat));
        FLimitEndDate = deLimitEndDate->date().toString(QLatin1String(kDateFormat));
    } else {
        FLimitBeginDate = kUnlimited;
        FLimitEndDate = kUnlimited;
    }
    return true;
}

DbResult TfrmEditMaster::IsExists(const QString& APlanType, const QString& APlanName,
                                  bool* exists) {
    return PlanStore::PlanExists(APlanType, APlanName, exists);
}

PlanValues TfrmEditMaster::planValues() const {
    return {FPlanName, FPlayDate, FBeginTime, FEndTime, FMusicUrl, FLimitBeginDate, FLimitEndDate};
}

QString TfrmEditMaster::missingMusicNote() const {
    // The plan is stored anyway: the file may sit on a drive that is plugged in later.
    if (QFileInfo(FMusicUrl).isFile())
        return {};
    return QStringLiteral(" 注意: 音乐文件不存在！");
}

bool TfrmEditMaster::AddPlan(const QString& APlanType, TVirtualTreeAdapter& AFVST) {
    bool exists = false;
    if (const DbResult checked = IsExists(APlanType, FPlanName, &exists); !checked) {
        ShowDbFailure(checked);
        return false;
    }
    if (exists) {
        SetMessage(QStringLiteral("提示: 此计划名称已存在: ") + WithoutQuotes(FPlanName));
        return false;
    }
    if (const DbResult added = PlanStore::AddPlan(APlanType, planValues()); !added) {
        ShowDbFailure(added);
        SetMessage(QStringLiteral("提示: 添加失败！"));
        return false;
    }
    SetMessage(QStringLiteral("提示: 添加成功！") + missingMusicNote());
    GetPlanList(AFVST, APlanType);
    return true;
}

bool TfrmEditMaster::EditPlan(const QString& APlanType, TVirtualTreeAdapter& AFVST,
                              const QString& AID) {
    const DbResult modified = PlanStore::ModifyPlan(AID, planValues());
    ShowDbFailure(modified);
    if (modified.kind() == DbResult::Kind::BadRowId)
        return false;
    if (!modified) {
        ShowInfo(QStringLiteral("修改失败！"));
        return false;
    }
    // The dialog closes after a modification, so the note goes into the success box.
    ShowInfo(QStringLiteral("修改成功！") + missingMusicNote());
    GetPlanList(AFVST, APlanType);
    return true;
}

void TfrmEditMaster::InitDataMaster(const TGridData& row, bool withLimit) {
    const auto& v = row.value;
    FID = v[kPlanCellId];
    FPlanName = v[kPlanCellName];
    FPlayDate = v[kPlanCellPlayDate];
    FBeginTime = v[kPlanCellBegin];
    FEndTime = v[kPlanCellEnd];
    FMusicUrl = v[kPlanCellMusic];
    if (withLimit) {
        FLimitBeginDate = v[kPlanCellLimitBegin];
        FLimitEndDate = v[kPlanCellLimitEnd];
    }
    edtPlanName->setText(FPlanName);
    edtMusicUrl->setText(FMusicUrl);
    SelectComboItem(cbbBeginHour, FBeginTime.mid(0, 2));
    SelectComboItem(cbbBeginMinute, FBeginTime.mid(3, 2));
    SelectComboItem(cbbBeginSecond, FBeginTime.mid(6, 2));
    SelectComboItem(cbbEndHour, FEndTime.mid(0, 2));
    SelectComboItem(cbbEndMinute, FEndTime.mid(3, 2));
    SelectComboItem(cbbEndSecond, FEndTime.mid(6, 2));
    if (withLimit)
        ComputePlanLong();
    chkLimitDate->setChecked(false);
    chkLimitDateClick(); // also when the box was unchecked already
    if (withLimit && FLimitBeginDate != kUnlimited) {
        chkLimitDate->setChecked(true);
        deLimitBeginDate->setDate(QDate::fromString(FLimitBeginDate, QLatin1String(kDateFormat)));
        deLimitEndDate->setDate(QDate::fromString(FLimitEndDate, QLatin1String(kDateFormat)));
    }
}

void TfrmEditMaster::DragFiles(const QList<QUrl>& urls) {
    SetMessage(QString());
    for (const QUrl& url : urls) {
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
    if (dlgSelectFile->exec() == QDialog::Accepted && !dlgSelectFile->selectedFiles().isEmpty())
        edtMusicUrl->setText(dlgSelectFile->selectedFiles().constFirst());
}

void TfrmEditMaster::chkLimitDateClick() {
    const bool on = chkLimitDate->isChecked();
    deLimitBeginDate->setEnabled(on);
    deLimitEndDate->setEnabled(on);
}

void TfrmEditMaster::btnOKClick() {
    if (!tmrAutoCleanMsg->isActive())
        tmrAutoCleanMsg->start();
    if (!GetContent() || !GetContentMaster())
        return;
    TVirtualTreeAdapter& list = *m_lists.ForType(m_planType);
    if (m_mode == EditMode::Add) {
        if (AddPlan(m_planType, list))
            CleanContent();
        return;
    }
    if (!EditPlan(m_planType, list, FID))
        return;
    if (m_cleanAfterModify)
        CleanContent();
    close();
}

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

void TfrmEditMaster::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edtPlanName->setFocus();
}

void TfrmEditMaster::keyPressEvent(QKeyEvent* event) {
    // Keys a control leaves unused come here, so Esc closes from any control.
    if (!FormKeyDown(event))
        QDialog::keyPressEvent(event);
}

void TfrmEditMaster::dragEnterEvent(QDragEnterEvent* event) {
    if (hasFiles(event->mimeData()))
        event->acceptProposedAction();
}

void TfrmEditMaster::dragMoveEvent(QDragMoveEvent* event) {
    if (hasFiles(event->mimeData()))
        event->acceptProposedAction();
}

void TfrmEditMaster::dropEvent(QDropEvent* event) {
    if (!hasFiles(event->mimeData()))
        return;
    DragFiles(event->mimeData()->urls());
    event->acceptProposedAction();
}
