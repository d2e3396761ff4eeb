#pragma once

#include "core/schedule/DayPreview.h"

#include <QDateTime>
#include <QGroupBox>

class Clock;
class NextPlan;
class QGridLayout;
class QLabel;
class QTimer;
struct PlanLists;

// The strip beside the clock: the next plan that will sound today (time, name, kind) with a
// count-down to it, or that none is left; on a holiday, the holiday's name and that the
// recurring plans do not play today; on a day with a day rule, the rule (the holiday notice's
// place holds it). Follows the lists, the clock and the date by itself.
//
// Its texts never break inside a word or a bracketed kind: the labels do not wrap; a plan name
// too long for the width is cut short ("…"), and the holiday notice takes a row of its own when
// one row is too narrow for everything.
class NextPlanPanel : public QGroupBox {
    Q_OBJECT
public:
    NextPlanPanel(const PlanLists& lists, const Clock& clock, MusicLengthFn length,
                  QWidget* parent = nullptr);

    NextPlan& nextPlan() { return *m_next; }

    // The head of the queue is held by the pause or stop button ("已暂停" / "已停止") until
    // `until`; an invalid time: nothing is held.
    void setHold(const QDateTime& until, const QString& status);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    // Lays the texts out for the current width.
    void fit();

    NextPlan* m_next;
    QTimer* tmrNextPlan;
    QLabel* lblNextPlan;
    QLabel* lblNextCountDown;
    QLabel* lblHoliday;
    QGridLayout* m_grid;
    bool m_holidayOwnRow = false;
    QString m_holdStatus;
    // The next-plan line in parts: the name alone may be cut short.
    QString m_nextHead, m_nextName, m_nextTail;
    // The holiday notice in parts: the holiday's name alone may be cut short.
    QString m_holidayHead, m_holidayName, m_holidayTail;
};
