/*
 * Editor for daily plans, built on TfrmEditMaster. It fixes the play-date label to "every day",
 * reads no date into the plan, and fills its inputs through InitDataMaster with the date limit and
 * duration included.
 */
#include "ui/ufrmEditDay.h"

#include "core/model/uPlanLists.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmEditDay::TfrmEditDay(PlanLists& lists, Reporter& reporter, QWidget* parent)
    : TfrmEditMaster(lists, reporter, PlanKind::Day, parent) {
    setObjectName(QStringLiteral("frmEditDay"));
    setWindowTitle(QStringLiteral("编辑：每天定期播放"));
    lblPlayDate->setText(QStringLiteral("播放日期:  每天"));
    lblPlayDate->adjustSize();
}

void TfrmEditDay::ReadPlayDate(Plan*) const {} // every day: nothing to read

void TfrmEditDay::InitData(const Plan& plan) {
    InitDataMaster(plan, true);
}
