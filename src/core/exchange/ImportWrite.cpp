#include "core/exchange/ImportWrite.h"

#include "core/model/DayRuleEditing.h"
#include "core/model/DayRuleStore.h"
#include "core/model/PlanEditing.h"
#include "core/model/PlanStore.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/storage/CalendarSchema.h"
#include "core/storage/SqliteHelper.h"

namespace {

QString rowNote(const ImportRow& row, const QString& why) {
    const QString name = row.kind == ImportKind::Plan ? row.plan.name : row.name;
    return QStringLiteral("%1 %2: %3").arg(ImportKindText(row.kind), name, why);
}

// The id of the row just inserted into `table`.
DbResult lastId(qint64* id) {
    const TSQLiteTable t = QueryTable(QStringLiteral("select last_insert_rowid() as id"));
    if (!t.result())
        return t.result();
    *id = t.FieldAsString(0).toLongLong();
    return {};
}

// A status other than enabled, put on the row just added (the statements add rows enabled).
DbResult keepStatus(bool plan, Status status) {
    if (status == Status::Enabled)
        return {};
    qint64 id = 0;
    if (DbResult r = lastId(&id); !r)
        return r;
    return plan ? PlanStore::SetPlanStatus(id, status) : PlanStore::SetHolidayStatus(id, status);
}

// Adds one row; a refusal (name taken, check failed) goes to `skipped`, a database failure is
// returned.
DbResult addRow(const ImportRow& row, const Actor& actor, QStringList* skipped, int* added) {
    bool exists = false;
    EditOutcome checked;
    switch (row.kind) {
    case ImportKind::Plan:
        checked = PlanEditing::Check(row.plan);
        if (checked.ok) {
            if (DbResult r = PlanStore::PlanExists(row.plan.kind, row.plan.name, &exists); !r)
                return r;
        }
        break;
    case ImportKind::Holiday:
        checked = PlanEditing::Check(row.holiday());
        if (checked.ok) {
            if (DbResult r = PlanStore::HolidayExists(row.name, &exists); !r)
                return r;
        }
        break;
    case ImportKind::MakeUpWorkday:
    case ImportKind::SpecialSchedule:
        checked = DayRuleEditing::Check(row.rule());
        if (checked.ok) {
            if (DbResult r = DayRuleStore::RuleExists(row.name, &exists); !r)
                return r;
        }
        break;
    case ImportKind::Skip:
        return {};
    }
    if (!checked.ok) {
        *skipped << rowNote(row, checked.message);
        return {};
    }
    if (exists) {
        *skipped << rowNote(row, QStringLiteral("同名的记录已存在"));
        return {};
    }
    DbResult done;
    if (row.kind == ImportKind::Plan) {
        done = AuditedChange(
            actor, QStringLiteral("导入计划"), {QStringLiteral("tb_Plan"), {}, {}},
            [&row] {
                const DbResult r = PlanStore::AddPlan(row.plan);
                return r ? keepStatus(true, row.plan.status) : r;
            },
            true);
    } else if (row.kind == ImportKind::Holiday) {
        done = AuditedChange(
            actor, QStringLiteral("导入节假日"), {QStringLiteral("tb_Holiday"), {}, {}},
            [&row] {
                const DbResult r = PlanStore::AddHoliday(row.holiday());
                return r ? keepStatus(false, row.status) : r;
            },
            true);
    } else {
        done = AuditedChange(
            actor, QStringLiteral("导入规则"), {QStringLiteral("tb_DayRule"), {}, {}},
            [&row] { return DayRuleStore::AddRule(row.rule()); }, true);
    }
    if (done)
        ++*added;
    return done;
}

} // namespace

ImportWritten WriteImportRows(const QList<ImportRow>& rows, PlanLists* lists, const Actor& actor) {
    ImportWritten out;
    bool anyRule = false, anySchedule = false;
    for (const ImportRow& row : rows) {
        if (row.exists)
            continue;
        anyRule = anyRule || row.kind == ImportKind::MakeUpWorkday ||
                  row.kind == ImportKind::SpecialSchedule;
        anySchedule = anySchedule || (row.kind == ImportKind::Plan && !row.plan.schedule.isEmpty());
    }
    // The calendar's tables come first, in a transaction of their own when needed.
    if (anyRule || anySchedule) {
        if (const DbResult r = EnsureCalendarSchema(); !r) {
            out.error = r.error();
            return out;
        }
    }
    // Inside a transaction already open (a batch of writes), a savepoint of its own.
    const bool own = !TransactionOpen();
    const DbResult begun = ExecuteSQL(own ? QStringLiteral("BEGIN IMMEDIATE")
                                          : QStringLiteral("SAVEPOINT tpm_import"));
    if (!begun) {
        out.error = begun.error();
        return out;
    }
    DbResult failed;
    for (const ImportRow& row : rows) {
        if (row.exists || row.kind == ImportKind::Skip)
            continue;
        failed = addRow(row, actor, &out.skipped, &out.added);
        if (!failed)
            break;
    }
    if (failed) {
        failed = ExecuteSQL(own ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE tpm_import"));
    }
    if (!failed) {
        if (own)
            ExecuteSQL(QStringLiteral("ROLLBACK"));
        else if (ExecuteSQL(QStringLiteral("ROLLBACK TO tpm_import")))
            ExecuteSQL(QStringLiteral("RELEASE tpm_import"));
        out.error = failed.error();
        out.added = 0;
        out.skipped.clear();
    }
    if (lists) {
        for (PlanKind kind : {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month})
            GetPlanList(lists->ForKind(kind), kind);
        GetHolidayList(lists->holiday);
        GetDayRuleList(lists->rules);
    }
    return out;
}
