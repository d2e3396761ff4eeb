#pragma once

#include "core/DayPreview.h"

#include <QGroupBox>

class Clock;
class NextPlan;
class QLabel;
class QTimer;
struct PlanLists;

// The strip beside the clock: the next plan that will sound today (time, name, kind) with a
// count-down to it, or that none is left; on a holiday, the holiday's name and that the
// recurring plans do not play today. Follows the lists, the clock and the date by itself.
class NextPlanPanel : public QGroupBox {
    Q_OBJECT
public:
    NextPlanPanel(const PlanLists& lists, const Clock& clock, MusicLengthFn length,
                  QWidget* parent = nullptr);

    NextPlan& nextPlan() { return *m_next; }

private:
    void refresh();

    NextPlan* m_next;
    QTimer* tmrNextPlan;
    QLabel* lblNextPlan;
    QLabel* lblNextCountDown;
    QLabel* lblHoliday;
};
