#include "ui/ufrmEditWeek.h"

#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"
#include "core/model/uVirtualTreeHelper.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmEditWeek::TfrmEditWeek(PlanLists& lists, QWidget* parent)
    : TfrmEditMaster(lists, kPlanTypeWeek, parent) {
    setObjectName(QStringLiteral("frmEditWeek"));
    setWindowTitle(QStringLiteral("编辑：每周定期播放"));
    for (int i = 0; i < 7; ++i) {
        auto* box = new QCheckBox(QStringLiteral("周") + WeekdayChar(i + 1), gbTime);
        box->setObjectName(QStringLiteral("chk%1").arg(i + 1));
        box->setGeometry(88 + i * 62, 63, 58, 24);
        m_days[i] = box;
    }
    m_cleanAfterModify = true;
}

bool TfrmEditWeek::GetContent() {
    if (!TakePlanName())
        return false;
    std::array<bool, 7> chosen{};
    for (int i = 0; i < 7; ++i)
        chosen[i] = m_days[i]->isChecked();
    FPlayDate = BuildWeekPlayDate(chosen);
    if (FPlayDate.isEmpty()) {
        SetMessage(QStringLiteral("提示: 请至少选择一天！"));
        return false;
    }
    return true;
}

void TfrmEditWeek::CleanContent() {
    TfrmEditMaster::CleanContent();
    for (QCheckBox* box : gbTime->findChildren<QCheckBox*>())
        box->setChecked(false);
}

void TfrmEditWeek::InitData(PGridData AData) {
    if (!AData)
        return;
    InitDataMaster(*AData, true);
    for (int i = 0; i < 7; ++i)
        m_days[i]->setChecked(FPlayDate.contains(WeekdayChar(i + 1)));
}
