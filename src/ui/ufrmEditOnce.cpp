#include "ui/ufrmEditOnce.h"

#include "core/model/RegionalFormats.h"
#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/model/uVirtualTreeHelper.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmEditOnce::TfrmEditOnce(PlanLists& lists, QWidget* parent)
    : TfrmEditMaster(lists, kPlanTypeOnce, parent) {
    setObjectName(QStringLiteral("frmEditOnce"));
    setWindowTitle(QStringLiteral("编辑：一次性定时播放"));
    deDate = MakeDateEdit(gbTime, "deDate");
    deDate->setGeometry(88, 62, 130, 26);
    // A one-time plan has no limit range: its limit values are always "无限制".
    chkLimitDate->setChecked(false);
    chkLimitDate->setEnabled(false);
    deLimitBeginDate->setEnabled(false);
    deLimitEndDate->setEnabled(false);
}

bool TfrmEditOnce::GetContent() {
    if (!TakePlanName())
        return false;
    FPlayDate = deDate->date().toString(QLatin1String(kDateFormat));
    return true;
}

void TfrmEditOnce::InitData(PGridData AData) {
    if (!AData)
        return;
    // The duration line is left as it was: only a change of a time list rewrites it here.
    InitDataMaster(*AData, false);
    deDate->setDate(QDate::fromString(FPlayDate, QLatin1String(kDateFormat)));
}
