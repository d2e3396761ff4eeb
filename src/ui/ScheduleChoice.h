#pragma once

#include <QString>

struct PlanLists;
class QComboBox;
class QWidget;

// The "作息方案" choice of the editors: an editable list of the schedules in use ("常规" first),
// into which a new schedule name may be typed.
QComboBox* MakeScheduleCombo(QWidget* parent, const char* name);
// Fills the list with the schedules in use, keeping the text shown. withRegular: "常规" is
// offered (a plan may belong to it, a special-schedule rule may not).
void FillScheduleChoices(QComboBox* combo, const PlanLists& lists, bool withRegular = true);
// Shows a stored schedule ("常规" for the regular one).
void ShowSchedule(QComboBox* combo, const QString& stored);
// The stored form of the schedule shown: empty for "常规".
QString ChosenSchedule(const QComboBox* combo);
