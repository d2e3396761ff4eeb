#include "ui/ufrmEditDay.h"

#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/model/uVirtualTreeHelper.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmEditDay::TfrmEditDay(PlanLists& lists, QWidget* parent)
    : TfrmEditMaster(lists, kPlanTypeDay, parent) {
    setObjectName(QStringLiteral("frmEditDay"));
    setWindowTitle(QStringLiteral("编辑：每天定期播放"));
    lblPlayDate->setText(QStringLiteral("播放日期:  每天"));
    lblPlayDate->adjustSize();
}

bool TfrmEditDay::GetContent() {
    if (!TakePlanName())
        return false;
    FPlayDate = kPlayDateEveryDay;
    return true;
}

void TfrmEditDay::InitData(PGridData AData) {
    if (AData)
        InitDataMaster(*AData, true);
}
