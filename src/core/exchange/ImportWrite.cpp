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
#include "core/storage/Database.h"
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
void reloadLists(Database& db, PlanLists& lists, Reporter& reporter) {
    for (PlanKind kind : {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month})
        ReloadPlanList(db, reporter, lists.ForKind(kind), kind);
    QString error;
    if (!GetHolidayList(db, lists.holiday, &error))
        reporter.error(error);
    if (!GetDayRuleList(db, lists.rules, &error))
        reporter.error(error);
}

// The id of the row just inserted into `table`.
DbResult lastId(Database& db, qint64* id) {
    const TSQLiteTable t = db.query(QStringLiteral("select last_insert_rowid() as id"));
    if (!t.result())
        return t.result();
    *id = t.FieldAsString(0).toLongLong();
    return {};
}

// A status other than enabled, put on the row just added (the statements add rows enabled).
DbResult keepStatus(Database& db, bool plan, Status status) {
    if (status == Status::Enabled)
        return {};
    qint64 id = 0;
    if (DbResult r = lastId(db, &id); !r)
        return r;
    return plan ? PlanStore::SetPlanStatus(db, id, status)
                : PlanStore::SetHolidayStatus(db, id, status);
}

// Why a row is not written (a check failed, the name is stored), empty when it is; a database
// failure is returned. `taken`: names this import adds before the row, when they are not in the
// database yet.
DbResult skipReason(Database& db, const ImportRow& row, const QSet<QString>& taken, QString* why) {
    bool exists = false;
    EditOutcome checked;
    switch (row.kind) {
    case ImportKind::Plan:
        checked = PlanEditing::Check(row.plan);
        if (checked.ok) {
            if (DbResult r = PlanStore::PlanExists(db, row.plan.kind, row.plan.name, &exists); !r)
                return r;
        }
        break;
    case ImportKind::Holiday:
        checked = PlanEditing::Check(row.holiday());
        if (checked.ok) {
            if (DbResult r = PlanStore::HolidayExists(db, row.name, &exists); !r)
                return r;
        }
        break;
    case ImportKind::MakeUpWorkday:
    case ImportKind::SpecialSchedule:
        checked = DayRuleEditing::Check(row.rule());
        if (checked.ok) {
            if (DbResult r = DayRuleStore::RuleExists(db, row.name, &exists); !r)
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
DbResult addRow(Database& db, const ImportRow& row, const Actor& actor, QStringList* skipped,
                int* added) {
    QString why;
    if (DbResult r = skipReason(db, row, {}, &why); !r)
        return r;
    if (!why.isEmpty()) {
        *skipped << rowNote(row, why);
        return {};
    }
    DbResult done;
    if (row.kind == ImportKind::Plan) {
        done = AuditedChange(
            db, actor, QStringLiteral("导入计划"), {QStringLiteral("tb_Plan"), {}, {}},
            [&db, &row] {
                const DbResult r = PlanStore::AddPlan(db, row.plan);
                return r ? keepStatus(db, true, row.plan.status) : r;
            },
            true);
    } else if (row.kind == ImportKind::Holiday) {
        done = AuditedChange(
            db, actor, QStringLiteral("导入节假日"), {QStringLiteral("tb_Holiday"), {}, {}},
            [&db, &row] {
                const DbResult r = PlanStore::AddHoliday(db, row.holiday());
                return r ? keepStatus(db, false, row.status) : r;
            },
            true);
    } else {
        done = AuditedChange(
            db, actor, QStringLiteral("导入规则"), {QStringLiteral("tb_DayRule"), {}, {}},
            [&db, &row] { return DayRuleStore::AddRule(db, row.rule()); }, true);
    }
    if (done)
        ++*added;
    return done;
}

// The audit rows of an import the central server took: one per added row, as the local copy
// has it now, in one transaction.
DbResult auditCentralImport(Database& db, const Actor& actor, const ScheduleChange& change,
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
    const bool own = !db.transactionOpen();
    if (DbResult r = db.execute(own ? QStringLiteral("BEGIN IMMEDIATE")
                                    : QStringLiteral("SAVEPOINT tpm_import_audit"));
        !r)
        return r;
    DbResult done;
    for (qsizetype i = 0; i < each.size() && i < ids.size() && done; ++i) {
        QString after;
        done = AuditedRowsText(db, {each[i].table, QStringLiteral("ID =?"), {ids[i]}}, &after);
        if (done)
            done = RecordAudit(db, actor, each[i].action, {}, after);
    }
    if (done)
        done =
            db.execute(own ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE tpm_import_audit"));
    if (done)
        return done;
    if (own)
        db.execute(QStringLiteral("ROLLBACK"));
    else if (db.execute(QStringLiteral("ROLLBACK TO tpm_import_audit")))
        db.execute(QStringLiteral("RELEASE tpm_import_audit"));
    return done;
}

// On a player: the rows that pass the same checks go to the central server in one change, all
// or none; they reach the local copy through its catch-up.
ImportWritten writeCentral(Database& db, Reporter& reporter, CentralSchedule& server,
                           const QList<ImportRow>& rows, const Actor& actor) {
    ImportWritten out;
    ScheduleChange change;
    change.action = ScheduleAction::AddRows;
    QSet<QString> taken;
    for (const ImportRow& row : rows) {
        if (row.exists || row.kind == ImportKind::Skip)
            continue;
        QString why;
        if (const DbResult r = skipReason(db, row, taken, &why); !r) {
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
    ShowDbFailure(reporter, auditCentralImport(db, actor, change, written.newIds));
    return out;
}

} // namespace

ImportWritten WriteImportRows(Database& db, Reporter& reporter, const QList<ImportRow>& rows,
                              PlanLists* lists, const Actor& actor) {
    if (CentralSchedule* server = ActiveCentralSchedule()) {
        ImportWritten out = writeCentral(db, reporter, *server, rows, actor);
        if (lists)
            reloadLists(db, *lists, reporter);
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
        if (const DbResult r = EnsureCalendarSchema(db); !r) {
            out.error = r.error();
            return out;
        }
    }
    // Inside a transaction already open (a batch of writes), a savepoint of its own.
    const bool own = !db.transactionOpen();
    const DbResult begun = db.execute(own ? QStringLiteral("BEGIN IMMEDIATE")
                                          : QStringLiteral("SAVEPOINT tpm_import"));
    if (!begun) {
        out.error = begun.error();
        return out;
    }
    DbResult failed;
    for (const ImportRow& row : rows) {
        if (row.exists || row.kind == ImportKind::Skip)
            continue;
        failed = addRow(db, row, actor, &out.skipped, &out.added);
        if (!failed)
            break;
    }
    if (failed) {
        failed = db.execute(own ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE tpm_import"));
    }
    if (!failed) {
        if (own)
            db.execute(QStringLiteral("ROLLBACK"));
        else if (db.execute(QStringLiteral("ROLLBACK TO tpm_import")))
            db.execute(QStringLiteral("RELEASE tpm_import"));
        out.error = failed.error();
        out.added = 0;
        out.skipped.clear();
    }
    if (lists)
        reloadLists(db, *lists, reporter);
    return out;
}
