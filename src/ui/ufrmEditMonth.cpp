#include "ui/ufrmEditMonth.h"

#include "core/model/uPlanLists.h"
#include "ui/LabelGaps.h"

#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

TfrmEditMonth::TfrmEditMonth(PlanLists& lists, Reporter& reporter, QWidget* parent)
    : TfrmEditMaster(lists, reporter, PlanKind::Month, parent) {
    setObjectName(QStringLiteral("frmEditMonth"));
    setWindowTitle(QStringLiteral("编辑：每月定期播放"));
    lblPlayDate->setText(QStringLiteral("播放日期:   每月                     号"));
    cbbDay = new QComboBox(gbTime);
    cbbDay->setObjectName(QStringLiteral("cbbDay"));
    cbbDay->setEditable(false);
    cbbDay->resize(56, 26);
    // The day list sits in the caption's gap between "每月" and "号".
    PlaceInLabelGaps(lblPlayDate, {{cbbDay, 1}}, 56);
    FillDayItems();
    cbbDay->installEventFilter(this);
}

void TfrmEditMonth::FillDayItems() {
    const QSignalBlocker quiet(cbbDay);
    cbbDay->clear();
    for (int day = 1; day <= 31; ++day)
        cbbDay->addItem(QString::number(day));
    cbbDay->setCurrentIndex(0);
}

void TfrmEditMonth::ReadPlayDate(Plan* plan) const {
    plan->monthDay = static_cast<std::uint8_t>(cbbDay->currentText().toInt());
}

void TfrmEditMonth::InitData(const Plan& plan) {
    InitDataMaster(plan, true);
    if (plan.monthDay)
        SelectComboItem(cbbDay, QString::number(plan.monthDay));
}

bool TfrmEditMonth::eventFilter(QObject* watched, QEvent* event) {
    // Only digits and backspace may be typed into the day list; other keys (Esc) go on.
    if (watched == cbbDay && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Tab, Enter and the other control keys keep their work (Tab leaves the list).
        if (!text.isEmpty() && text.at(0).isPrint() &&
            !(text.size() == 1 && text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9')))
            return true;
    }
    return TfrmEditMaster::eventFilter(watched, event);
}
