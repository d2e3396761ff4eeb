#pragma once

#include "core/model/PlanValues.h"
#include "core/model/TypedTable.h"
#include "core/model/uPlanData.h"

#include <QString>

class Database;

class PlanTable : public TypedTable<Plan> {
public:
    PlanTable() : TypedTable(&PlanCellText) { SetupPlanColumns(*this); }
    // The position of the plan with the id; -1 when it is not listed.
    int RowOfId(qint64 id) const {
        return IndexWhere([id](const Plan& p) { return p.id == id; });
    }
};

// The playing queue. Its head must stay its oldest row, so it is never re-sorted.
class QueueTable : public TypedTable<QueueEntry> {
public:
    QueueTable() : TypedTable(&QueueCellText, false) { SetupPlanColumns(*this); }
    // The position of a queue entry; -1 when it is no longer queued.
    int RowOfEntry(quint64 entryId) const {
        if (entryId == 0)
            return -1;
        return IndexWhere([entryId](const QueueEntry& e) { return e.entryId == entryId; });
    }
    // The status of the head entry; Unknown when the queue is empty.
    Status HeadStatus() const { return RowCount() ? At(0).plan.status : Status::Unknown; }
};

class HolidayTable : public TypedTable<Holiday> {
public:
    HolidayTable() : TypedTable(&HolidayCellText) { SetupHolidayColumns(*this); }
};

// The day rules: make-up working days and special schedules.
class DayRuleTable : public TypedTable<DayRule> {
public:
    DayRuleTable() : TypedTable(&DayRuleCellText) { SetupDayRuleColumns(*this); }
};

class LogTable : public TypedTable<LogEntry> {
public:
    LogTable() : TypedTable(&LogCellText) { SetupLogColumns(*this); }
};

// The lists of the main window: four plan lists, the holiday list, the day rules, the playing
// queue and the run log, with the database they are loaded from and written to.
struct PlanLists {
    explicit PlanLists(Database& database) : m_db(database) {}
    PlanLists(const PlanLists&) = delete;
    PlanLists& operator=(const PlanLists&) = delete;
    Database& db() const { return m_db; }

    PlanTable once, day, week, month;
    HolidayTable holiday;
    DayRuleTable rules;
    QueueTable playing;
    LogTable log;

    PlanTable& ForKind(PlanKind kind);
    const PlanTable& ForKind(PlanKind kind) const;

private:
    Database& m_db;
};

// Reload one list from the database inside one update bracket. On a failed query the list
// keeps its rows and false comes back, with the error in *error when given; nothing is shown:
// the caller reports it.
bool GetPlanList(Database& db, PlanTable& list, PlanKind kind, QString* error = nullptr);
bool GetHolidayList(Database& db, HolidayTable& list, QString* error = nullptr);
// A file without the day-rule table has no rules.
bool GetDayRuleList(Database& db, DayRuleTable& list, QString* error = nullptr);
// The one-time plans left "等待播放" or "正在播放", back into the playing queue as waiting.
bool GetOncePlayingList(Database& db, QueueTable& queue, QString* error = nullptr);
