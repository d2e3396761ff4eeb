#pragma once

class QWidget;

// Keeps Tab in reading order inside `group`, whose inputs may be created after controls that
// come later on the screen (a kind's play-date input is made after the dialog's buttons): each
// time the group is shown, its inputs follow `first` in the order they were created, and what
// followed `first` before follows the last of them.
void KeepInReadingOrder(QWidget* group, QWidget* first);
