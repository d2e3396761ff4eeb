#pragma once

#include "core/storage/Settings.h"

#include <QDialog>
#include <QList>

#include <functional>

class Clock;
class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimeEdit;
class WebSettingsGroup;

// "系统设置": start with the session, three daily shutdown and three daily restart times, and
// the web page (WebSettingsGroup).
// Created once by the main window and shown modelessly; every time it becomes visible it
// reloads its controls from the settings file, discarding unsaved changes. "保存" writes the
// autostart entry and the settings file, then calls onSaved so that the main window re-reads
// its shutdown and restart slots and the engine its web page; a settings file that cannot be
// written is shown as an error and nothing is said to be saved, as are web page values that
// cannot be saved (then nothing is saved).
class TfrmSetting : public QDialog {
    Q_OBJECT
public:
    TfrmSetting(Clock& clock, std::function<void()> onSaved, QWidget* parent = nullptr);

    // Loads every control from the settings file (the status line stays as it is; showing the
    // dialog anew and "全部取消" reset it, since nothing is saved then).
    void LoadSetting();
    // Where the engine serves the web page now and its certificate's fingerprint (empty: not).
    void showWebPage(const QString& url, const QString& fingerprint);

    // The name of the autostart entry and the key path the registration calls still take.
    static const QString kAutorunName;
    static const QString kAutorunKey;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btnSaveClick();
    void btnResetClick();
    // A slot's controls; slotControls() gives them in the order of Settings::powerSlots.
    struct SlotControls {
        TimedPowerSlot::Action action;
        QCheckBox* box;
        QTimeEdit* picker;
    };
    QList<SlotControls> slotControls() const;
    QCheckBox* addCheckBox(const char* name, const QString& caption);
    QTimeEdit* addTimePicker(const char* name, QCheckBox* pairedBox);
    QFrame* addBevel(const char* name);

    Clock& m_clock;
    std::function<void()> m_onSaved;

    QLabel* lbl1;
    QCheckBox* chkAutorun;
    QCheckBox* chkShutdown1;
    QCheckBox* chkShutdown2;
    QCheckBox* chkShutdown3;
    QTimeEdit* tpShutdown1;
    QTimeEdit* tpShutdown2;
    QTimeEdit* tpShutdown3;
    QCheckBox* chkRestart1;
    QCheckBox* chkRestart2;
    QCheckBox* chkRestart3;
    QTimeEdit* tpRestart1;
    QTimeEdit* tpRestart2;
    QTimeEdit* tpRestart3;
    WebSettingsGroup* grpWeb;
    QLabel* lblMsg;
    QPushButton* btnSave;
    QPushButton* btnReset;
    QPushButton* btnClose;

    // Filled on every save: the executable to start, the registration's key and name.
    QString FDir, FKey, FName;
};
