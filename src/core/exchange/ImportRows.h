#pragma once

#include "core/model/PlanValues.h"

class Database;

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

// What a row of an import file becomes.
enum class ImportKind : std::uint8_t {
    Holiday,
    MakeUpWorkday,   // a day rule 调休上班
    SpecialSchedule, // a day rule 特殊作息
    Plan,
    Skip, // 不导入
};

// "节假日", "调休上班", "特殊作息", "计划", "不导入".
QString ImportKindText(ImportKind kind);

// One row proposed for import, which the operator may change before anything is written.
struct ImportRow {
    ImportKind kind = ImportKind::Skip;
    QString name;
    QDate begin, end;
    int weekday = 1;  // MakeUpWorkday: the Qt day of week it runs as
    QString schedule; // SpecialSchedule
    Status status = Status::Enabled;
    ::Plan plan; // kind Plan
    // Already stored (see MatchStored): shown, never written.
    bool exists = false;
    // Stored means the same name and dates (a calendar file) rather than the same name alone.
    bool matchDates = false;
    int line = 0;   // where it starts in the file, from 1
    QString source; // what the file says (an event's summary)

    Holiday holiday() const;
    DayRule rule() const;
};

// The rows the program holds now, for telling what an import would add twice.
struct StoredRows {
    QList<::Plan> plans;
    QList<Holiday> holidays;
    QList<DayRule> rules;
};

// Reads the stored plans, holidays and rules; false with *error when a list cannot be read.
bool LoadStoredRows(Database& db, StoredRows* stored, QString* error);

// Whether the row is stored already: a plan of its kind with its name; a holiday or a rule with
// its name (and, with matchDates, the same dates, and for a rule the same kind).
bool IsStored(const ImportRow& row, const StoredRows& stored);
// Sets `exists` of every row.
void MatchStored(QList<ImportRow>& rows, const StoredRows& stored);

// What reading an import file gave: the rows, and the notes on what was left out (with line
// numbers where the file has them). A file that cannot be used at all has `error` set and no
// rows.
struct ImportProposal {
    QList<ImportRow> rows;
    QStringList notes;
    QString error;
    // What was stored when the rows were proposed (ProposeImportFile).
    StoredRows stored;
    bool ok() const { return error.isEmpty(); }
};

// What the row arranges, as the preview shows it: a rule's effect ("调休上班，按周三上课"), a
// plan's kind, play date and times; empty for a holiday.
QString ImportRowArrangement(const ImportRow& row);
// "已存在" for a stored row, "不导入" for a row left out, else "将添加".
QString ImportRowStateText(const ImportRow& row);
