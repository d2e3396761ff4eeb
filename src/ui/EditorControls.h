#pragma once

#include <QString>

class QComboBox;
class QDateEdit;
class QPushButton;
class QWidget;

// The inputs the editors (plans, holidays, day rules) share.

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
