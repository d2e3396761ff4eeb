#pragma once

#include "ui/ufrmEditMaster.h"

#include <QDialog>
#include <QString>

class DbResult;
struct PlanLists;
struct TGridData;
using PGridData = TGridData*;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Adds or modifies a holiday period: a name and a range of days on which no recurring plan
// plays. Its mode chooses adding or modifying. Modeless and reused: closing only hides it, and
// nothing is reset when it is shown again.
class TfrmEditHoliday : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditHoliday(PlanLists& lists, QWidget* parent = nullptr);

    // Fills the name and dates from a row of the holiday list, for modifying.
    void InitData(PGridData AData);
    // Checks the name and the dates and fills FHolidayName, FStatus, FBeginDate, FEndDate.
    bool GetContent();
    // Whether a stored period, of any status, has exactly this name.
    DbResult IsHolidayExists(const QString& name, bool* exists);
    // Inserts the period held in the fields (enabled) and reloads the holiday list.
    bool AddHoliday();
    // Updates period AID (its status stays) and reloads the holiday list.
    bool EditHoliday(const QString& AID);
    // Empties the name box after a successful add.
    void CleanContent();
    void btnOkClick();

    QPushButton* okButton() const { return btnOk; }
    EditMode mode() const { return m_mode; }
    void setMode(EditMode mode);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool FormKeyDown(QKeyEvent* event);

    PlanLists& m_lists;
    QLabel* lbl1;
    QLineEdit* edtHolidayName;
    QLabel* lbl2;
    QDateEdit* deBeginDate;
    QLabel* lbl3;
    QDateEdit* deEndDate;
    QLabel* lblMsg;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    QString FID, FHolidayName, FStatus, FBeginDate, FEndDate;
    EditMode m_mode = EditMode::Modify;
};
