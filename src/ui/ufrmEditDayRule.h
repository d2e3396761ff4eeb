#pragma once

#include "core/model/PlanValues.h"
#include "ui/ufrmEditMaster.h"

#include <QDialog>

struct PlanLists;
class Reporter;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// Adds or modifies a day rule: a name, a kind, a range of days and, for a make-up working day
// (调休上班) the weekday it runs as, for a special schedule (特殊作息) the schedule that rings.
// Its mode chooses adding or modifying. Modeless and reused, as the holiday editor.
class TfrmEditDayRule : public QDialog {
    Q_OBJECT
public:
    TfrmEditDayRule(PlanLists& lists, Reporter& reporter, QWidget* parent = nullptr);

    // Fills the inputs from a rule, for modifying.
    void InitData(const DayRule& rule);
    // The rule the inputs hold (its id: the rule being modified).
    DayRule ContentRule() const;
    // Empties the name box after a successful add.
    void CleanContent();
    void btnOkClick();

    QPushButton* okButton() const { return btnOk; }
    EditMode mode() const { return m_mode; }
    void setMode(EditMode mode);
    qint64 ruleId() const { return m_ruleId; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    DayRuleKind kind() const;
    // Shows the weekday list or the schedule list, as the kind needs.
    void showKindInput();

    PlanLists& m_lists;
    Reporter& m_reporter;
    QLineEdit* edtRuleName;
    QComboBox* cbbRuleKind;
    QDateEdit* deBeginDate;
    QDateEdit* deEndDate;
    QLabel* lblWeekday;
    QComboBox* cbbWeekday;
    QLabel* lblSchedule;
    QComboBox* cbbSchedule;
    QLabel* lblMsg;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    qint64 m_ruleId = 0; // the rule being modified
    EditMode m_mode = EditMode::Modify;
};
