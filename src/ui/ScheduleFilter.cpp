/*
 * Offers "全部" and then the schedules in use, and hides the rows of each registered view whose
 * stored schedule differs from the choice. The choices are rebuilt whenever the day, week, month
 * or rule list finishes updating. Each registered list is filtered again on layout changes,
 * resets, inserts and the end of its own update. Filtering only toggles row visibility in the
 * view, so the list models and their row indices stay whole.
 */
#include "ui/ScheduleFilter.h"

#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/DayRules.h"
#include "ui/GridTreeView.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace {

const QString kAll = QStringLiteral("全部");

} // namespace

ScheduleFilter::ScheduleFilter(PlanLists& lists, QWidget* parent)
    : QObject(parent), m_lists(lists) {
    m_box = new QWidget(parent);
    m_box->setObjectName(QStringLiteral("pnlScheduleFilter"));
    auto* row = new QHBoxLayout(m_box);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(QStringLiteral("作息方案："), m_box);
    m_label->setObjectName(QStringLiteral("lblScheduleFilter"));
    m_combo = new QComboBox(m_box);
    m_combo->setObjectName(QStringLiteral("cbbScheduleFilter"));
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_combo->setToolTip(QStringLiteral("只列出所选作息方案的每天、每周、每月计划"));
    m_label->setBuddy(m_combo);
    row->addWidget(m_label);
    row->addWidget(m_combo);
    refill();
    connect(m_combo, &QComboBox::currentIndexChanged, this, &ScheduleFilter::apply);
    // Plans and special-schedule rules name the schedules.
    for (TVirtualTreeAdapter* list : {static_cast<TVirtualTreeAdapter*>(&m_lists.day),
                                      static_cast<TVirtualTreeAdapter*>(&m_lists.week),
                                      static_cast<TVirtualTreeAdapter*>(&m_lists.month),
                                      static_cast<TVirtualTreeAdapter*>(&m_lists.rules)})
        connect(list, &TVirtualTreeAdapter::updateFinished, this, &ScheduleFilter::refill);
}

void ScheduleFilter::addView(GridTreeView* view, PlanTable* list) {
    m_filtered.push_back({view, list});
    // A copy is captured because later push_backs may reallocate the vector, and a reference would
    // then dangle.
    const Filtered f = m_filtered.back();
    // Any change of the rows (a reload, a sort) is filtered again.
    connect(list, &QAbstractItemModel::layoutChanged, this, [this, f] { applyTo(f); });
    connect(list, &QAbstractItemModel::modelReset, this, [this, f] { applyTo(f); });
    connect(list, &QAbstractItemModel::rowsInserted, this, [this, f] { applyTo(f); });
    connect(list, &TVirtualTreeAdapter::updateFinished, this, [this, f] { applyTo(f); });
    applyTo(f);
}

QString ScheduleFilter::chosen() const {
    // Index 0 is "全部" and -1 is an empty box; both mean no filter.
    return m_combo->currentIndex() <= 0 ? QString() : m_combo->currentText();
}

void ScheduleFilter::choose(const QString& shown) {
    // An unknown name gives -1, which qMax turns into 0, that is "全部".
    const int index = shown.isEmpty() ? 0 : m_combo->findText(shown);
    m_combo->setCurrentIndex(qMax(0, index));
}

void ScheduleFilter::refill() {
    const QString kept = chosen();
    {
        const QSignalBlocker quiet(m_combo);
        m_combo->clear();
        m_combo->addItem(kAll);
        m_combo->addItems(ScheduleChoices(m_lists));
        // Signals are blocked here, so clearing and re-adding do not filter at each step. The kept
        // name is chosen again if it is still offered; otherwise index 0 is used.
        m_combo->setCurrentIndex(qMax(0, m_combo->findText(kept)));
    }
    // A schedule no longer in use shows every plan again.
    if (chosen() != kept)
        apply();
}

void ScheduleFilter::apply() {
    for (const Filtered& f : m_filtered)
        applyTo(f);
}

void ScheduleFilter::applyTo(const Filtered& f) {
    // A destroyed view (a null QPointer) is skipped. So is a list in mid-update, because its
    // updateFinished calls this again.
    if (!f.view || f.list->InUpdate())
        return;
    const QString shown = chosen();
    // Names are compared in stored form, so a shown name matches the schedule field of each plan
    // through ScheduleFromText.
    const QString schedule = ScheduleFromText(shown);
    for (int r = 0; r < f.list->RowCount(); ++r)
        f.view->setRowHidden(r, QModelIndex(),
                             !shown.isEmpty() && f.list->At(r).schedule != schedule);
    // Focus on a hidden row is dropped so that focused-row commands cannot act on a plan the user
    // no longer sees.
    if (const int row = f.view->focusedRow(); row >= 0 && f.view->isRowHidden(row, QModelIndex()))
        f.view->clearFocusedRow();
}
