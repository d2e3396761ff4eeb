/*
 * Builds and drives the editable schedule combo. Its items are shown names, and ScheduleText and
 * ScheduleFromText convert between the stored form and the shown one. Signals are blocked while
 * filling or showing, so listeners only hear the user's own edits.
 */
#include "ui/ScheduleChoice.h"

#include "core/model/StoredText.h"
#include "core/schedule/DayRules.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

QComboBox* MakeScheduleCombo(QWidget* parent, const char* name) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(true);
    // NoInsert keeps a typed name out of the item list; it lives only in the edit text until it is
    // stored.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Wide enough for a few characters whatever the names in use.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(6);
    combo->lineEdit()->setAcceptDrops(false);
    combo->lineEdit()->setMaxLength(50);
    combo->addItem(RegularScheduleText());
    return combo;
}

void FillScheduleChoices(QComboBox* combo, const PlanLists& lists, bool withRegular) {
    const QSignalBlocker quiet(combo);
    const QString shown = combo->currentText();
    QStringList names = ScheduleChoices(lists);
    // This relies on ScheduleChoices listing the regular schedule first, as MakeScheduleCombo
    // does.
    if (!withRegular)
        names.removeFirst();
    combo->clear();
    combo->addItems(names);
    // clear() also empties the edit text, so the text saved before is put back, even a typed name
    // that is not among the choices.
    combo->setEditText(shown);
}

void ShowSchedule(QComboBox* combo, const QString& stored) {
    const QSignalBlocker quiet(combo);
    const QString text = ScheduleText(stored);
    const int index = combo->findText(text);
    // A name that is not in the list leaves the index unchanged; setEditText still shows that
    // name.
    if (index >= 0)
        combo->setCurrentIndex(index);
    combo->setEditText(text);
}

QString ChosenSchedule(const QComboBox* combo) {
    return ScheduleFromText(combo->currentText());
}
