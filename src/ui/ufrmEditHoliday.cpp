#include "ui/ufrmEditHoliday.h"

#include "core/messages/Prompter.h"
#include "core/model/PlanStore.h"
#include "core/model/RegionalFormats.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/model/uVirtualTreeHelper.h"
#include "ui/ufrmEditMaster.h"

#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmEditHoliday::TfrmEditHoliday(PlanLists& lists, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_lists(lists) {
    setObjectName(QStringLiteral("frmEditHoliday"));
    setWindowTitle(QStringLiteral("编辑：排除节假日"));
    QFont dialogFont = font();
    dialogFont.setPixelSize(13);
    setFont(dialogFont);
    setFixedSize(359, 222);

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

bool TfrmEditHoliday::GetContent() {
    FStatus = kStatusEnabled;
    FHolidayName = edtHolidayName->text().trimmed();
    if (FHolidayName.isEmpty()) {
        lblMsg->setText(QStringLiteral("提示: 请填写节假日名称！"));
        edtHolidayName->setFocus();
        return false;
    }
    if (deEndDate->date() < deBeginDate->date()) {
        lblMsg->setText(QStringLiteral("提示: 【结束日期】不能小于【开始日期】！"));
        return false;
    }
    FBeginDate = deBeginDate->date().toString(QLatin1String(kDateFormat));
    FEndDate = deEndDate->date().toString(QLatin1String(kDateFormat));
    return true;
}

DbResult TfrmEditHoliday::IsHolidayExists(const QString& name, bool* exists) {
    return PlanStore::HolidayExists(name, exists);
}

bool TfrmEditHoliday::AddHoliday() {
    bool exists = false;
    if (const DbResult checked = IsHolidayExists(FHolidayName, &exists); !checked) {
        ShowDbFailure(checked);
        return false;
    }
    if (exists) {
        lblMsg->setText(QStringLiteral("此节假日名称已存在: ") + WithoutQuotes(FHolidayName));
        return false;
    }
    if (const DbResult added = PlanStore::AddHoliday({FHolidayName, FBeginDate, FEndDate});
        !added) {
        ShowDbFailure(added);
        lblMsg->setText(QStringLiteral("添加失败！"));
        return false;
    }
    lblMsg->setText(QStringLiteral("添加成功！"));
    GetHolidayList(m_lists.holiday);
    return true;
}

bool TfrmEditHoliday::EditHoliday(const QString& AID) {
    const DbResult modified = PlanStore::ModifyHoliday(AID, {FHolidayName, FBeginDate, FEndDate});
    ShowDbFailure(modified);
    if (modified.kind() == DbResult::Kind::BadRowId)
        return false;
    if (!modified) {
        ShowInfo(QStringLiteral("修改失败！"));
        return false;
    }
    ShowInfo(QStringLiteral("修改成功！"));
    GetHolidayList(m_lists.holiday);
    return true;
}

void TfrmEditHoliday::CleanContent() {
    edtHolidayName->clear();
}

void TfrmEditHoliday::btnOkClick() {
    if (!GetContent())
        return;
    if (m_mode == EditMode::Add) {
        if (AddHoliday())
            CleanContent();
    } else if (EditHoliday(FID)) {
        close();
    }
}

void TfrmEditHoliday::InitData(PGridData AData) {
    if (!AData)
        return;
    const auto& v = AData->value;
    FID = v[kHolidayCellId];
    FHolidayName = v[kHolidayCellName];
    FBeginDate = v[kHolidayCellBegin];
    FEndDate = v[kHolidayCellEnd];
    edtHolidayName->setText(FHolidayName);
    deBeginDate->setDate(QDate::fromString(FBeginDate, QLatin1String(kDateFormat)));
    deEndDate->setDate(QDate::fromString(FEndDate, QLatin1String(kDateFormat)));
}

bool TfrmEditHoliday::FormKeyDown(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape)
        return false;
    close();
    return true;
}

void TfrmEditHoliday::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edtHolidayName->setFocus();
}

void TfrmEditHoliday::keyPressEvent(QKeyEvent* event) {
    // Keys a control leaves unused come here, so Esc closes from any control.
    if (!FormKeyDown(event))
        QDialog::keyPressEvent(event);
}
