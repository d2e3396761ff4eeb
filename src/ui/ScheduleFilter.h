#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

struct PlanLists;
class GridTreeView;
class PlanTable;
class QComboBox;
class QLabel;
class QWidget;

// "作息方案：全部 / 常规 / 考试 …" above the plan lists: with one schedule chosen, the daily,
// weekly and monthly lists show only its plans. Rows are hidden in the views, never taken out of
// the lists, so every command still finds its plan by the row's id; a focused row that the
// filter hides is let go. The choices follow the schedules in use as the lists are reloaded.
class ScheduleFilter : public QObject {
    Q_OBJECT
public:
    ScheduleFilter(PlanLists& lists, QWidget* parent);

    // A recurring list and its view: filtered from now on.
    void addView(GridTreeView* view, PlanTable* list);

    QWidget* widget() const { return m_box; }
    QComboBox* combo() const { return m_combo; }
    // The chosen schedule's shown name; empty for "全部".
    QString chosen() const;
    // Chooses a schedule by its shown name ("全部" or empty for every plan).
    void choose(const QString& shown);

private:
    struct Filtered {
        QPointer<GridTreeView> view;
        PlanTable* list = nullptr;
    };
    void refill();
    void apply();
    void applyTo(const Filtered& f);

    PlanLists& m_lists;
    QWidget* m_box = nullptr;
    QLabel* m_label = nullptr;
    QComboBox* m_combo = nullptr;
    std::vector<Filtered> m_filtered;
};
