#pragma once

#include "ui/ufrmEditMaster.h"

// Editor of daily plans: a name; the play date is always "每天".
class TfrmEditDay : public TfrmEditMaster {
    Q_OBJECT
public:
    TfrmEditDay(PlanLists& lists, Reporter& reporter, QWidget* parent = nullptr);

    // Fills the inputs from a daily plan, for modifying.
    void InitData(const Plan& plan) override;

protected:
    void ReadPlayDate(Plan* plan) const override;
};
