/*
 * Weekly plan editor: seven day checkboxes in one row of gbTime, whose ticks map to and from the
 * plan's weekday bit mask through WeekdayBit; the shared editor does everything else.
 */
#include "ui/ufrmEditWeek.h"

#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmEditWeek::TfrmEditWeek(PlanLists& lists, Reporter& reporter, QWidget* parent)
    : TfrmEditMaster(lists, reporter, PlanKind::Week, parent) {
    setObjectName(QStringLiteral("frmEditWeek"));
    setWindowTitle(QStringLiteral("编辑：每周定期播放"));
    for (int i = 0; i < 7; ++i) {
        auto* box = new QCheckBox(QStringLiteral("周") + WeekdayChar(i + 1), gbTime);
        box->setObjectName(QStringLiteral("chk%1").arg(i + 1));
        // Boxes 58 wide at a 62 step: the seventh runs from x 460 to 518, inside the 564-wide box.
        box->setGeometry(88 + i * 62, 63, 58, 24);
        m_days[i] = box;
    }
    m_cleanAfterModify = true;
}

void TfrmEditWeek::ReadPlayDate(Plan* plan) const {
    // The mask is cleared first, so only the days ticked now end up set.
    plan->weekdays = 0;
    for (int i = 0; i < 7; ++i)
        if (m_days[i]->isChecked())
            plan->weekdays |= WeekdayBit(i + 1);
}

void TfrmEditWeek::CleanContent() {
    TfrmEditMaster::CleanContent();
    // Every checkbox under gbTime is unchecked, and those are the seven day boxes.
    for (QCheckBox* box : gbTime->findChildren<QCheckBox*>())
        box->setChecked(false);
}

void TfrmEditWeek::InitData(const Plan& plan) {
    InitDataMaster(plan, true);
    for (int i = 0; i < 7; ++i)
        m_days[i]->setChecked(plan.weekdays & WeekdayBit(i + 1));
}
