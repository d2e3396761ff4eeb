#pragma once

#include "ui/ufrmEditMaster.h"

class QDateEdit;

// Editor of one-time plans: a name and a play date; never a limit range.
class TfrmEditOnce : public TfrmEditMaster {
    Q_OBJECT
public:
    TfrmEditOnce(PlanLists& lists, Reporter& reporter, QWidget* parent = nullptr);

    // Fills the inputs from a one-time plan, for modifying.
    void InitData(const Plan& plan) override;

protected:
    void ReadPlayDate(Plan* plan) const override;

private:
    QDateEdit* deDate;
};
