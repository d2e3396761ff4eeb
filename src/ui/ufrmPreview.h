#pragma once

#include "core/schedule/DayPreview.h"

#include <QDialog>

#include <functional>

class Clock;
class QDateEdit;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
struct PlanLists;

// "计划预览": the plans of a chosen day (today at first) in time order, planned and predicted,
// with what holds each back; below them, the enabled plans that can never play. A double
// click (or Enter) on a row opens that plan's editor. Follows changes of the lists while open.
class TfrmPreview : public QDialog {
    Q_OBJECT
public:
    using EditPlan = std::function<void(const Plan&)>;

    TfrmPreview(const PlanLists& lists, const Clock& clock, MusicLengthFn length, EditPlan editPlan,
                QWidget* parent = nullptr);

    // Shows the day; the date picker follows.
    void ShowDay(const QDate& date);
    // Works the shown day and the never-play list out again.
    void Reload();

    const DayPreview& preview() const { return m_day; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void listChanged();
    void openRow(QTreeWidgetItem* item);

    const PlanLists& m_lists;
    const Clock& m_clock;
    MusicLengthFn m_length;
    EditPlan m_editPlan;
    DayPreview m_day;
    QList<NeverPlays> m_never;
    bool m_reloadQueued = false;

    QDateEdit* deDate;
    QLabel* lblDayKind;
    QLabel* lblHoliday;
    QTreeWidget* vstPreview;
    QLabel* lblNeverTip;
    QTreeWidget* vstNeverPlay;
};
