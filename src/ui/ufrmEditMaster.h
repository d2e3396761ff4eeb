#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QUrl>

#include "core/model/PlanEditing.h"
#include "core/model/PlanValues.h"
#include "ui/EditorControls.h"

struct PlanLists;
class Reporter;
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
class ZoneChoice;

// The common part of the four plan editors: start and end time, music file, optional limit
// range, status line with its auto-clean countdown, and the insert and update of a plan. A kind
// editor adds its play-date input to gbTime and overrides InitData, ReadPlayDate and
// CleanContent; the OK step is shared. The dialog is modeless and reused: closing only hides
// it, and nothing is reset when it is shown again.
class TfrmEditMaster : public QDialog {
    Q_OBJECT
public:
    // kind: the kind of plan this editor writes, into that kind's list.
    TfrmEditMaster(PlanLists& lists, Reporter& reporter, PlanKind kind, QWidget* parent = nullptr);

    // Fills the inputs from a plan of the kind, for modifying.
    virtual void InitData(const Plan& plan) = 0;
    // The plan the inputs hold (its id: the plan being modified).
    Plan ContentPlan() const;
    // Empties the inputs after a successful add.
    virtual void CleanContent();
    // The OK click: starts the status line's auto-clean countdown, then the editing service's
    // checks and the add or modification of the mode. After an add the dialog stays open for the
    // next plan; after a modification it closes.
    virtual void btnOKClick();

    EditMode mode() const { return m_mode; }
    void setMode(EditMode mode);

    // Rewrites the duration line from the six time lists.
    void ComputePlanLong();
    // Takes dropped files: each MP3 (by its last four characters) replaces the music box; the
    // first other file stops the walk with a message.
    void DragFiles(const QList<QUrl>& urls);

    QPushButton* okButton() const { return btnOK; }
    // The row "播放区域", shown on a player of a campus only.
    ZoneChoice* zoneChoice() const { return m_zoneChoice; }
    // Ticks left before the status line is cleaned (5 while idle).
    int AutoCleanCount() const { return m_autoCleanCount; }

public slots:
    // One tick of the status line's auto-clean countdown (the timer's handler).
    void tmrAutoCleanMsgTimer();

protected:
    // Sets the kind's own play-date rule of a plan from its input.
    virtual void ReadPlayDate(Plan* plan) const = 0;
    // Fills the shared inputs from a plan (the kind fills its play date).
    // withLimit: the plan's limit dates are shown and the duration line is refreshed.
    void InitDataMaster(const Plan& plan, bool withLimit);
    void SetMessage(const QString& text);
    QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y);

    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    PlanLists& m_lists;
    Reporter& m_reporter;
    const PlanKind m_kind;
    // The weekly editor also empties its inputs after a modification.
    bool m_cleanAfterModify = false;

    QGroupBox* gbTime;
    QLabel* lblPlanName;
    QLineEdit* edtPlanName;
    QLabel* lblSchedule;
    QComboBox* cbbSchedule; // "作息方案", hidden for one-time plans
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
    ZoneChoice* m_zoneChoice;

    // The plan being modified.
    qint64 m_planId = 0;

private:
    QTime beginTime() const;
    QTime endTime() const;
    // Puts the focus on the input an outcome names.
    void focusField(EditField field);
    void btnSelectFileClick();
    void cbbBeginHourChange();
    void chkLimitDateClick();
    void btnCancelClick();
    bool FormKeyDown(QKeyEvent* event);
    QComboBox* AddTimeList(const char* name);
    // Makes the controls (ufrmEditMasterLayout.cpp).
    void buildLayout(PlanKind kind);
    // Shows the zone row on a player, hides it elsewhere, and sizes the dialog to match.
    void placeZoneRow();
    // Fills the zone row from the local copy: a new plan for this player's zone, a plan being
    // modified with its stored zones.
    void fillZones();

    int m_autoCleanCount = 5;
    EditMode m_mode = EditMode::Modify;
};
