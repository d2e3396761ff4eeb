#pragma once

#include "ui/ufrmEditMaster.h"

#include <array>

class QCheckBox;

// Editor of weekly plans: a name and the weekdays, Monday (chk1) to Sunday (chk7).
class TfrmEditWeek : public TfrmEditMaster {
    Q_OBJECT
public:
    explicit TfrmEditWeek(PlanLists& lists, QWidget* parent = nullptr);

    // Fills the inputs from a row of the weekly list: a day is checked when the play date
    // contains its character.
    void InitData(PGridData AData) override;
    // Checks the name and that a day is chosen; fills FPlanName and FPlayDate.
    bool GetContent() override;
    // Empties the name box and unchecks the seven days.
    void CleanContent() override;

private:
    std::array<QCheckBox*, 7> m_days{};
};
