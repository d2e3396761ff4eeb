#pragma once

#include "ui/ufrmEditMaster.h"

// Editor of daily plans: a name; the play date is always "每天".
class TfrmEditDay : public TfrmEditMaster {
    Q_OBJECT
public:
    explicit TfrmEditDay(PlanLists& lists, QWidget* parent = nullptr);

    // Fills the inputs from a row of the daily list, for modifying.
    void InitData(PGridData AData) override;
    // Checks the name and fills FPlanName and FPlayDate.
    bool GetContent() override;
};
