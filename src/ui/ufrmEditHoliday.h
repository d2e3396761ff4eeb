#pragma once

#include "ui/ufrmEditMaster.h"

#include <QDialog>
#include <QString>

struct PlanLists;
class Reporter;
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
    TfrmEditHoliday(PlanLists& lists, Reporter& reporter, QWidget* parent = nullptr);

    // Fills the name and dates from a holiday period, for modifying.
    void InitData(const Holiday& holiday);
    // The period the inputs hold (its id: the period being modified).
    Holiday ContentHoliday() const;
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
    Reporter& m_reporter;
    QLabel* lbl1;
    QLineEdit* edtHolidayName;
    QLabel* lbl2;
    QDateEdit* deBeginDate;
    QLabel* lbl3;
    QDateEdit* deEndDate;
    QLabel* lblMsg;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    qint64 m_holidayId = 0; // the period being modified
    EditMode m_mode = EditMode::Modify;
};
