#pragma once

#include "ui/ufrmEditMaster.h"

#include <array>

class QCheckBox;

// Editor of weekly plans: a name and the weekdays, Monday (chk1) to Sunday (chk7).
class TfrmEditWeek : public TfrmEditMaster {
    Q_OBJECT
public:
    TfrmEditWeek(PlanLists& lists, Reporter& reporter, QWidget* parent = nullptr);

    // Fills the inputs from a weekly plan, for modifying.
    void InitData(const Plan& plan) override;
    // Empties the name box and unchecks the seven days.
    void CleanContent() override;

protected:
    void ReadPlayDate(Plan* plan) const override;

private:
    std::array<QCheckBox*, 7> m_days{};
};
