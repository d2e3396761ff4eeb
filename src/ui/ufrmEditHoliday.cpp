/*
 * Builds the fixed-size dialog for a holiday period, with a name and two dates. btnOkClick takes
 * the inputs through ContentHoliday, checks them with PlanEditing::Check, and then adds or
 * modifies according to m_mode, which setMode sets. After an add the dialog stays open with the
 * name cleared; after a modify that succeeds it closes. The Esc key closes the dialog from any
 * control.
 */
#include "ui/ufrmEditHoliday.h"

#include "core/model/PlanEditing.h"
#include "core/model/RegionalFormats.h"
#include "core/model/uPlanLists.h"
#include "ui/Boxes.h"
#include "ui/ufrmEditMaster.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmEditHoliday::TfrmEditHoliday(PlanLists& lists, Reporter& reporter, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_lists(lists), m_reporter(reporter) {
    setObjectName(QStringLiteral("frmEditHoliday"));
    setWindowTitle(QStringLiteral("编辑：排除节假日"));
    QFont dialogFont = font();
    dialogFont.setPixelSize(13);
    setFont(dialogFont);
    setFixedSize(359, 222);

    // The labels are right-aligned in a 90-pixel column starting at x 30, so the inputs line up at
    // x 128.
    auto label = [this](const char* name, const QString& text, int y) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(30, y, 90, 26);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    lbl1 = label("lbl1", QStringLiteral("节假日名称:"), 22);
    edtHolidayName = new QLineEdit(this);
    edtHolidayName->setObjectName(QStringLiteral("edtHolidayName"));
    edtHolidayName->setGeometry(128, 22, 196, 26);
    lbl2 = label("lbl2", QStringLiteral("开始日期:"), 60);
    deBeginDate = MakeDateEdit(this, "deBeginDate");
    deBeginDate->setGeometry(128, 60, 140, 26);
    lbl3 = label("lbl3", QStringLiteral("结束日期:"), 98);
    deEndDate = MakeDateEdit(this, "deEndDate");
    deEndDate->setGeometry(128, 98, 140, 26);

    lblMsg = new QLabel(QStringLiteral("提示:-"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    QFont bold = lblMsg->font();
    bold.setBold(true);
    lblMsg->setFont(bold);
    lblMsg->setGeometry(16, 138, 330, 22);

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->setGeometry(160, 176, 84, 30);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(256, 176, 84, 30);

    connect(btnOk, &QPushButton::clicked, this, &TfrmEditHoliday::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    edtHolidayName->setAcceptDrops(false);
}

void TfrmEditHoliday::setMode(EditMode mode) {
    m_mode = mode;
    ApplyEditMode(btnOk, mode);
}

// The status is always Enabled and the name is trimmed, so a name made only of spaces reaches
// Check as empty.
Holiday TfrmEditHoliday::ContentHoliday() const {
    Holiday holiday;
    holiday.id = m_holidayId;
    holiday.status = Status::Enabled;
    holiday.name = edtHolidayName->text().trimmed();
    holiday.begin = deBeginDate->date();
    holiday.end = deEndDate->date();
    return holiday;
}

void TfrmEditHoliday::CleanContent() {
    edtHolidayName->clear();
}

void TfrmEditHoliday::btnOkClick() {
    const Holiday holiday = ContentHoliday();
    // A refused period leaves the dialog open with the message in lblMsg. Focus moves only for a
    // name fault.
    if (const EditOutcome checked = PlanEditing::Check(holiday); !checked.ok) {
        lblMsg->setText(checked.message);
        if (checked.field == EditField::Name)
            edtHolidayName->setFocus();
        return;
    }
    PlanEditing editing(m_lists, Actor::LocalWindow(), m_reporter);
    // An add keeps the dialog open and clears only the name, so the next period can reuse the
    // dates.
    if (m_mode == EditMode::Add) {
        const EditOutcome added = editing.AddHoliday(holiday);
        if (!added.message.isEmpty())
            lblMsg->setText(added.message);
        if (added.ok)
            CleanContent();
        return;
    }
    // The outcome goes into a box because a successful modify closes the dialog.
    const EditOutcome modified = editing.ModifyHoliday(holiday);
    if (!modified.message.isEmpty())
        ShowInfoBox(modified.message);
    if (modified.ok)
        close();
}

// Dates that are not valid leave the date edits at their current values.
void TfrmEditHoliday::InitData(const Holiday& holiday) {
    m_holidayId = holiday.id;
    edtHolidayName->setText(holiday.name);
    if (holiday.begin.isValid())
        deBeginDate->setDate(holiday.begin);
    if (holiday.end.isValid())
        deEndDate->setDate(holiday.end);
}

// Returns true when the key was Esc and the dialog has closed; keyPressEvent passes any other key
// on to QDialog.
bool TfrmEditHoliday::FormKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    close();
    return true;
}

// Focus goes to the name on every show, since the dialog is reused.
void TfrmEditHoliday::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edtHolidayName->setFocus();
}

void TfrmEditHoliday::keyPressEvent(QKeyEvent* event) {
    // Keys a control leaves unused come here, so Esc closes from any control.
    if (!FormKeyDown(event))
        QDialog::keyPressEvent(event);
}
