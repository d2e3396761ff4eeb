#include "ui/ufrmEditDay.h"

#include "core/uPlanData.h"
#include "core/uPlanLists.h"
#include "core/uVirtualTreeHelper.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmEditDay::TfrmEditDay(PlanLists& lists, QWidget* parent) : TfrmEditMaster(lists, parent) {
    setObjectName(QStringLiteral("frmEditDay"));
    setWindowTitle(QStringLiteral("编辑：每天定期播放"));
    lblPlayDate->setText(QStringLiteral("播放日期:  每天"));
    lblPlayDate->adjustSize();
    connect(btnOK, &QPushButton::clicked, this, &TfrmEditDay::btnOKClick);
}

bool TfrmEditDay::GetContent() {
    if (!TakePlanName())
        return false;
    FPlayDate = kPlayDateEveryDay;
    return true;
}

void TfrmEditDay::CleanContent() {
    edtPlanName->clear();
}

void TfrmEditDay::btnOKClick() {
    TfrmEditMaster::btnOKClick();
    if (!GetContent())
        return;
    SubmitAndFinish(kPlanTypeDay, m_lists.day, [this] { CleanContent(); });
}

void TfrmEditDay::InitData(PGridData AData) {
    if (AData)
        InitDataMaster(*AData, true);
}
