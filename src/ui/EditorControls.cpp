/*
 * Shared setup helpers for the editor inputs. Number combos are filled through one silent routine.
 * A combo can be selected without raising a change signal, a date edit passes dropped files on to
 * its dialog, and the OK caption is set for the edit mode.
 */
#include "ui/EditorControls.h"

#include "core/model/PlanEditing.h"
#include "core/model/RegionalFormats.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace {

// Adds two-digit items from "00" to `last`: 24 for hours, 60 for minutes and seconds. The blocker
// keeps the clear, the adds and the selection from firing change signals.
void fillNumbers(QComboBox* combo, int last) {
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (int i = 0; i <= last; ++i)
        combo->addItem(QString::asprintf("%.2d", i));
    combo->setCurrentIndex(0);
}

} // namespace

void SelectComboItem(QComboBox* combo, const QString& text) {
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i) == text) {
            const QSignalBlocker quiet(combo);
            combo->setCurrentIndex(i);
            return;
        }
    }
}

void FillHourItems(QComboBox* combo) {
    fillNumbers(combo, 23);
}

void FillMinuteItems(QComboBox* combo) {
    fillNumbers(combo, 59);
}

void FillSecondItems(QComboBox* combo) {
    fillNumbers(combo, 59);
}

QString WithoutQuotes(const QString& text) {
    return PlanEditing::WithoutQuotes(text);
}

QDateEdit* MakeDateEdit(QWidget* parent, const char* name) {
    auto* edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setObjectName(QLatin1String(name));
    edit->setDisplayFormat(QLatin1String(kDateFormat));
    edit->setCalendarPopup(true);
    edit->setAcceptDrops(false);
    // The date edit's inner line edit takes drops on its own, so it is switched off as well;
    // otherwise a file would stop there instead of reaching the dialog.
    if (auto* text = edit->findChild<QLineEdit*>())
        text->setAcceptDrops(false);
    return edit;
}

void ApplyEditMode(QPushButton* ok, EditMode mode) {
    ok->setText(mode == EditMode::Add ? QStringLiteral("添加") : QStringLiteral("修改"));
}
