#pragma once

#include "ui/ufrmEditMaster.h"

class QComboBox;

// Editor of monthly plans: a name and the day of the month, 1 to 31.
class TfrmEditMonth : public TfrmEditMaster {
    Q_OBJECT
public:
    explicit TfrmEditMonth(PlanLists& lists, QWidget* parent = nullptr);

    // Fills the inputs from a row of the monthly list, for modifying.
    void InitData(PGridData AData) override;
    // Checks the name and fills FPlanName and FPlayDate ("每月 <day> 号").
    bool GetContent() override;
    // Empties cbbDay, adds "1".."31" and selects the first.
    void FillDayItems();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* cbbDay;
};
