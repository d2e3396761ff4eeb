#pragma once

#include "core/uPlanData.h"

#include <QDateTime>
#include <QObject>
#include <QString>

class Clock;
struct PlanLists;

// The view captions of the log list's label.
inline const QString kLogCaptionToday =
    QStringLiteral("↓ 今天运行日志 (筛选: 请在列表框中点击鼠标右键)");
inline const QString kLogCaptionAll =
    QStringLiteral("↓ 全部运行日志 (筛选: 请在列表框中点击鼠标右键)");

// The popup items of the log list.
inline const QString kMenuLogToday = QStringLiteral("显示今天运行日志");
inline const QString kMenuLogAll = QStringLiteral("显示全部运行日志");
inline const QString kMenuLogDeleteAll = QStringLiteral("删除全部运行日志");

// True when tb_Log holds a row of the plan (kind, name and start time) stamped between its
// start second on the given day and its start second on the next day: its occurrence of that
// day has been accounted for. A failing query counts as no row.
bool IsPlanLogged(const PlanRow& plan, const QDate& date);

// The run log: one tb_Log row for every plan that left the playing queue, listed in the log
// list (today's rows or all rows, newest first).
class RunLog : public QObject {
    Q_OBJECT
public:
    RunLog(PlanLists& lists, Clock& clock, QObject* parent = nullptr);

    // Inserts one tb_Log row for the plan with the given status, stamped with the clock's
    // local time (or the given stamp). A failure is shown to the user and gives false.
    bool WriteRunLog(const PlanRow& plan, const QString& status, const QDateTime& stamp = {});
    // Sets the caption of the chosen view, then reloads the log list. A failing query is shown
    // to the user, leaves the list as it was and gives false.
    bool ShowRunLog(bool todayOnly);
    // Deletes every tb_Log row and empties the list whatever the statement's outcome.
    void DeleteAllRunLog();
    // The log list's popup menu: dispatches on the item caption.
    void mniLogClick(const QString& caption);

    // The text of the label above the log list.
    QString caption() const { return m_caption; }

signals:
    void captionChanged(const QString& caption);

private:
    PlanLists& m_lists;
    Clock& m_clock;
    QString m_caption = kLogCaptionToday;
};
