#pragma once

#include "core/model/PlanValues.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

class Clock;
class Reporter;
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

// The run log: one tb_Log row for every plan that left the playing queue, listed in the log
// list (today's rows or all rows, newest first).
class RunLog : public QObject {
    Q_OBJECT
public:
    RunLog(PlanLists& lists, Clock& clock, Reporter& reporter, QObject* parent = nullptr);

    // What the run log and the units built over it report through.
    Reporter& reporter() const { return m_reporter; }

    // Inserts one tb_Log row for the plan with the given outcome, stamped with the clock's
    // local time (or the given stamp). A failure is shown to the user and gives false. The
    // row is the final one of the plan's occurrence on `day` (when not given: the day whose
    // start second is the last one at or before the stamp), also when the write failed.
    bool WriteRunLog(const Plan& plan, Status outcome, const QDateTime& stamp = {},
                     const QDate& day = {});
    // The one check that the scheduler, the player and the missed-plan accounting share: true
    // when the plan's occurrence on `day` (kind, name and start time) has its final row, one
    // written by this run or a tb_Log row stamped from its start second on that day to its
    // start second on the next. A failing query counts as no row.
    bool HasFinalRow(const Plan& plan, const QDate& day);
    // The database was changed by another program or replaced: tb_Log rows are read again when
    // next asked (what this run wrote is kept).
    void RereadStoredRows() { m_loadedDays.clear(); }
    // Sets the caption of the chosen view, then reloads the log list. A failing query is shown
    // to the user, leaves the list as it was and gives false.
    bool ShowRunLog(bool todayOnly);
    // Deletes every tb_Log row and empties the list whatever the statement's outcome.
    void DeleteAllRunLog();
    // The commands of the log list's popup menu.
    enum class Command { ShowToday, ShowAll, DeleteAll };
    void Run(Command command);

    // The text of the label above the log list.
    QString caption() const { return m_caption; }

signals:
    void captionChanged(const QString& caption);

private:
    // How many days of occurrences are kept in memory; more are read again when asked.
    static constexpr int kKeptDays = 8;

    static QString occurrenceKey(const Plan& plan);
    bool loadDay(const QDate& day);
    void keepRoomFor(const QDate& day);

    PlanLists& m_lists;
    Clock& m_clock;
    Reporter& m_reporter;
    QString m_caption = kLogCaptionToday;
    // Per day: the occurrences with a final row (kind, name and start time), and the days whose
    // tb_Log rows have been read in.
    QHash<QDate, QSet<QString>> m_finalRows;
    QSet<QDate> m_loadedDays;
};
