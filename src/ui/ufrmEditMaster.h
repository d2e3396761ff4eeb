#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>

class DbResult;
struct PlanLists;
struct PlanValues;
struct TGridData;
using PGridData = TGridData*;
class TVirtualTreeAdapter;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

// Selects the first item whose text equals `text` exactly; when none does the selection stays.
// Selecting from code raises no change signal, so the duration line is not recomputed.
void SelectComboItem(QComboBox* combo, const QString& text);
// Empty the list, add "00".."23" (hours) or "00".."59", select the first item; silently.
void FillHourItems(QComboBox* combo);
void FillMinuteItems(QComboBox* combo);
void FillSecondItems(QComboBox* combo);
// A name as the messages show it: every single quote removed.
QString WithoutQuotes(const QString& text);
// A date edit showing "yyyy-MM-dd" with a calendar drop-down, set to today. It takes no drops,
// so that a file dropped on it reaches the dialog.
QDateEdit* MakeDateEdit(QWidget* parent, const char* name);

// What an editor's OK does: insert a new row or rewrite the row it was given. The OK button's
// caption follows the mode ("添加", "修改").
enum class EditMode { Add, Modify };
void ApplyEditMode(QPushButton* ok, EditMode mode);

// The common part of the four plan editors: start and end time, music file, optional limit
// range, status line with its auto-clean countdown, and the insert and update of a plan. A kind
// editor adds its play-date input to gbTime and overrides InitData, GetContent and
// CleanContent; the OK step is shared. The dialog is modeless and reused: closing only hides
// it, and nothing is reset when it is shown again.
class TfrmEditMaster : public QDialog {
    Q_OBJECT
public:
    // planType: the kind of plan this editor writes, into that kind's list.
    TfrmEditMaster(PlanLists& lists, const QString& planType, QWidget* parent = nullptr);

    // Fills the inputs from a row of the kind's list, for modifying.
    virtual void InitData(PGridData AData) = 0;
    // Checks the kind's own inputs (the name, the play date) and fills FPlanName and FPlayDate;
    // false after writing the refusal to the status line.
    virtual bool GetContent() = 0;
    // Empties the inputs after a successful add.
    virtual void CleanContent();
    // The OK click: starts the status line's auto-clean countdown, then GetContent and the add or
    // modification of the mode. After an add the dialog stays open for the next plan; after a
    // modification it closes.
    virtual void btnOKClick();

    EditMode mode() const { return m_mode; }
    void setMode(EditMode mode);

    // Checks the music box, the times and the limit range and fills FMusicUrl, FBeginTime,
    // FEndTime, FLimitBeginDate, FLimitEndDate; false after writing the refusal to the status
    // line.
    bool GetContentMaster();
    // Rebuilds FBeginTime/FEndTime from the six lists and rewrites the duration line.
    void ComputePlanLong();
    // Whether an enabled or disabled plan of the kind has exactly this name.
    DbResult IsExists(const QString& APlanType, const QString& APlanName, bool* exists);
    // Inserts the plan held in the fields (enabled) and reloads the list; refuses a name the kind
    // already uses.
    bool AddPlan(const QString& APlanType, TVirtualTreeAdapter& AFVST);
    // Updates plan AID from the fields and reloads the list; kind and status stay.
    bool EditPlan(const QString& APlanType, TVirtualTreeAdapter& AFVST, const QString& AID);
    // Takes dropped files: each MP3 (by its last four characters) replaces the music box; the
    // first other file stops the walk with a message.
    void DragFiles(const QList<QUrl>& urls);

    QPushButton* okButton() const { return btnOK; }
    // Ticks left before the status line is cleaned (5 while idle).
    int AutoCleanCount() const { return m_autoCleanCount; }

public slots:
    // One tick of the status line's auto-clean countdown (the timer's handler).
    void tmrAutoCleanMsgTimer();

protected:
    // The plan name check shared by every kind: trims the name box into FPlanName.
    bool TakePlanName();
    // Fills the fields and the shared inputs from a plan row (the kind fills its play date).
    // withLimit: the row's limit dates are read and the duration line is refreshed.
    void InitDataMaster(const TGridData& row, bool withLimit);
    void SetMessage(const QString& text);
    QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y);

    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    PlanLists& m_lists;
    const QString m_planType;
    // The weekly editor also empties its inputs after a modification.
    bool m_cleanAfterModify = false;

    QGroupBox* gbTime;
    QLabel* lblPlanName;
    QLineEdit* edtPlanName;
    QLabel* lblPlayDate;
    QGroupBox* gbMusicUrl;
    QLineEdit* edtMusicUrl;
    QToolButton* btnSelectFile;
    QGroupBox* gbPlayType;
    QLabel* lbl6;
    QLabel* lbl2;
    QComboBox* cbbBeginHour;
    QComboBox* cbbBeginMinute;
    QComboBox* cbbBeginSecond;
    QComboBox* cbbEndHour;
    QComboBox* cbbEndMinute;
    QComboBox* cbbEndSecond;
    QLabel* lblPlanLong;
    QGroupBox* gbLimitDate;
    QCheckBox* chkLimitDate;
    QDateEdit* deLimitBeginDate;
    QDateEdit* deLimitEndDate;
    QLabel* lblMsg;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QFileDialog* dlgSelectFile;
    QTimer* tmrAutoCleanMsg;

    // The plan being written; plain texts, bound as statement values.
    QString FID, FPlanName, FPlayDate, FBeginTime, FEndTime, FMusicUrl, FLimitBeginDate,
        FLimitEndDate;

private:
    PlanValues planValues() const;
    // Said after the success text when the plan's music file is not there (empty otherwise).
    QString missingMusicNote() const;
    void btnSelectFileClick();
    void cbbBeginHourChange();
    void chkLimitDateClick();
    void btnCancelClick();
    bool FormKeyDown(QKeyEvent* event);
    QComboBox* AddTimeList(const char* name);

    int m_autoCleanCount = 5;
    EditMode m_mode = EditMode::Modify;
};
