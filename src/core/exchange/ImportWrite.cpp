#include "core/exchange/ImportWrite.h"

#include "core/messages/Reporter.h"
#include "core/model/CentralSchedule.h"
#include "core/model/DayRuleEditing.h"
#include "core/model/DayRuleStore.h"
#include "core/model/PlanEditing.h"
#include "core/model/PlanStatus.h"
#include "core/model/PlanStore.h"
#include "core/model/ShowFailure.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/storage/CalendarSchema.h"
#include "core/storage/SqliteHelper.h"

#include <QSet>

namespace {

QString rowNote(const ImportRow& row, const QString& why) {
    const QString name = row.kind == ImportKind::Plan ? row.plan.name : row.name;
    return QStringLiteral("%1 %2: %3").arg(ImportKindText(row.kind), name, why);
}

// What a row's name is unique among: a plan's within its list, a holiday's, a rule's.
QString takenKey(const ImportRow& row) {
    switch (row.kind) {
    case ImportKind::Plan:
        return QStringLiteral("plan %1 ").arg(int(row.plan.kind)) + row.plan.name;
    case ImportKind::Holiday:
        return QStringLiteral("holiday ") + row.name;
    default:
        return QStringLiteral("rule ") + row.name;
    }
}

// A list that fails to read keeps its rows; the failure is shown.
void reloadLists(PlanLists& lists, Reporter& reporter) {
    for (PlanKind kind : {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month})
        ReloadPlanList(reporter, lists.ForKind(kind), kind);
    QString error;
    if (!GetHolidayList(lists.holiday, &error))
        reporter.error(error);
    if (!GetDayRuleList(lists.rules, &error))
        reporter.error(error);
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

// Why a row is not written (a check failed, the name is stored), empty when it is; a database
// failure is returned. `taken`: names this import adds before the row, when they are not in the
// database yet.
DbResult skipReason(const ImportRow& row, const QSet<QString>& taken, QString* why) {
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
    if (!checked.ok)
        *why = checked.message;
    else if (exists || taken.contains(takenKey(row)))
        *why = QStringLiteral("同名的记录已存在");
    return {};
}

// Adds one row; a refusal (name taken, check failed) goes to `skipped`, a database failure is
// returned.
DbResult addRow(const ImportRow& row, const Actor& actor, QStringList* skipped, int* added) {
    QString why;
    if (DbResult r = skipReason(row, {}, &why); !r)
        return r;
    if (!why.isEmpty()) {
        *skipped << rowNote(row, why);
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

// The audit rows of an import the central server took: one per added row, as the local copy
// has it now, in one transaction.
DbResult auditCentralImport(const Actor& actor, const ScheduleChange& change,
                            const QList<qint64>& ids) {
    struct Audited {
        QString table, action;
    };
    QList<Audited> each;
    for (qsizetype i = 0; i < change.plans.size(); ++i)
        each.append({QStringLiteral("tb_Plan"), QStringLiteral("导入计划")});
    for (qsizetype i = 0; i < change.holidays.size(); ++i)
        each.append({QStringLiteral("tb_Holiday"), QStringLiteral("导入节假日")});
    for (qsizetype i = 0; i < change.rules.size(); ++i)
        each.append({QStringLiteral("tb_DayRule"), QStringLiteral("导入规则")});
    const bool own = !TransactionOpen();
    if (DbResult r = ExecuteSQL(own ? QStringLiteral("BEGIN IMMEDIATE")
                                    : QStringLiteral("SAVEPOINT tpm_import_audit"));
        !r)
        return r;
    DbResult done;
    for (qsizetype i = 0; i < each.size() && i < ids.size() && done; ++i) {
        QString after;
        done = AuditedRowsText({each[i].table, QStringLiteral("ID =?"), {ids[i]}}, &after);
        if (done)
            done = RecordAudit(actor, each[i].action, {}, after);
    }
    if (done)
        done =
            ExecuteSQL(own ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE tpm_import_audit"));
    if (done)
        return done;
    if (own)
        ExecuteSQL(QStringLiteral("ROLLBACK"));
    else if (ExecuteSQL(QStringLiteral("ROLLBACK TO tpm_import_audit")))
        ExecuteSQL(QStringLiteral("RELEASE tpm_import_audit"));
    return done;
}

// On a player: the rows that pass the same checks go to the central server in one change, all
// or none; they reach the local copy through its catch-up.
ImportWritten writeCentral(Reporter& reporter, CentralSchedule& server,
                           const QList<ImportRow>& rows, const Actor& actor) {
    ImportWritten out;
    ScheduleChange change;
    change.action = ScheduleAction::AddRows;
    QSet<QString> taken;
    for (const ImportRow& row : rows) {
        if (row.exists || row.kind == ImportKind::Skip)
            continue;
        QString why;
        if (const DbResult r = skipReason(row, taken, &why); !r) {
            out.error = r.error();
            return out;
        }
        if (!why.isEmpty()) {
            out.skipped << rowNote(row, why);
            continue;
        }
        taken.insert(takenKey(row));
        if (row.kind == ImportKind::Plan)
            change.plans.append(row.plan);
        else if (row.kind == ImportKind::Holiday)
            change.holidays.append(row.holiday());
        else
            change.rules.append(row.rule());
    }
    const int count = int(change.plans.size() + change.holidays.size() + change.rules.size());
    if (count == 0)
        return out;
    CentralWritten written;
    if (const DbResult r = WriteCentralSchedule(server, change, &written); !r) {
        out.error = r.error();
        out.skipped.clear();
        return out;
    }
    out.added = count;
    // The rows are saved whatever happens to their audit rows: a failure there is shown.
    ShowDbFailure(reporter, auditCentralImport(actor, change, written.newIds));
    return out;
}

} // namespace

ImportWritten WriteImportRows(Reporter& reporter, const QList<ImportRow>& rows, PlanLists* lists,
                              const Actor& actor) {
    if (CentralSchedule* server = ActiveCentralSchedule()) {
        ImportWritten out = writeCentral(reporter, *server, rows, actor);
        if (lists)
            reloadLists(*lists, reporter);
        return out;
    }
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
    if (lists)
        reloadLists(*lists, reporter);
    return out;
}
