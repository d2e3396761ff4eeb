#include "ui/ufrmEditOnce.h"

#include "core/model/RegionalFormats.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmEditOnce::TfrmEditOnce(PlanLists& lists, Reporter& reporter, QWidget* parent)
    : TfrmEditMaster(lists, reporter, PlanKind::Once, parent) {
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

void TfrmEditOnce::ReadPlayDate(Plan* plan) const {
    plan->playDate = deDate->date();
}

void TfrmEditOnce::InitData(const Plan& plan) {
    // The duration line is left as it was: only a change of a time list rewrites it here.
    InitDataMaster(plan, false);
    if (plan.playDate.isValid())
        deDate->setDate(plan.playDate);
}
