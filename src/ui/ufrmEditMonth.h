#pragma once

#include "ui/ufrmEditMaster.h"

class QComboBox;

// Editor of monthly plans: a name and the day of the month, 1 to 31.
class TfrmEditMonth : public TfrmEditMaster {
    Q_OBJECT
public:
    TfrmEditMonth(PlanLists& lists, Reporter& reporter, QWidget* parent = nullptr);

    // Fills the inputs from a monthly plan, for modifying.
    void InitData(const Plan& plan) override;
    // Empties cbbDay, adds "1".."31" and selects the first.
    void FillDayItems();

protected:
    void ReadPlayDate(Plan* plan) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* cbbDay;
};
