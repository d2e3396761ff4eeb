#pragma once

#include "ui/ufrmEditMaster.h"

class QDateEdit;

// Editor of one-time plans: a name and a play date; never a limit range.
class TfrmEditOnce : public TfrmEditMaster {
    Q_OBJECT
public:
    explicit TfrmEditOnce(PlanLists& lists, QWidget* parent = nullptr);

    // Fills the inputs from a row of the one-time list, for modifying.
    void InitData(PGridData AData) override;
    // Checks the name and fills FPlanName and FPlayDate.
    bool GetContent() override;

private:
    QDateEdit* deDate;
};
