#pragma once

#include "core/schedule/DayRules.h"

#include <QColor>
#include <QDate>
#include <QDialog>
#include <QLabel>

#include <array>
#include <functional>

class Clock;
class QPushButton;
struct PlanLists;

// One date of the month grid: its number and what the date is, in the colour of its kind.
class CalendarDayCell : public QLabel {
    Q_OBJECT
public:
    explicit CalendarDayCell(QWidget* parent = nullptr);
    QDate date() const { return m_date; }
    void setDate(const QDate& date) { m_date = date; }

signals:
    void clicked(const QDate& date);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QDate m_date;
};

// "校历": a month of dates, Monday first, each showing at a glance whether it is a regular day,
// a holiday (with its name), a make-up working day (with the weekday it runs as) or a day of a
// special schedule (with the schedule's name). A click on a date with a holiday or a rule opens
// its editor (the holiday first, as it holds). Follows changes of the holidays and rules.
class TfrmCalendar : public QDialog {
    Q_OBJECT
public:
    // What a date's cell shows, each kind in its own colour (as CalendarCellKind).
    enum class CellKind { Regular, Holiday, MakeUp, Special };
    struct Openers {
        std::function<void(qint64 holidayId)> holiday;
        std::function<void(qint64 ruleId)> rule;
    };

    TfrmCalendar(const PlanLists& lists, const Clock& clock, Openers open,
                 QWidget* parent = nullptr);

    // Shows the month of the date.
    void showMonth(const QDate& anyDay);
    QDate shownMonth() const { return m_month; }
    // The cell of a date in the grid; nullptr when the grid does not show it.
    CalendarDayCell* cellOf(const QDate& date) const;
    // What a click on the date does: opens the holiday or rule on it, if any.
    void openDate(const QDate& date);

    // The kind a date's cell shows and its lines below the day number.
    static CellKind KindOf(const DayKind& day);
    static QStringList KindLines(const DayKind& day);
    static QColor KindColour(CellKind kind);

private:
    void refresh();
    void fillCell(CalendarDayCell* cell, const QDate& date);

    const PlanLists& m_lists;
    const Clock& m_clock;
    Openers m_open;
    QDate m_month; // its first day
    QLabel* lblMonth;
    QPushButton* btnPrevMonth;
    QPushButton* btnThisMonth;
    QPushButton* btnNextMonth;
    std::array<CalendarDayCell*, 42> m_cells{};
};
