/*
 * Sets one plan's status through PlanStore, shows any failure, and on success has
 * WriteBatch::Reload refresh that kind's list with ReloadPlanList.
 */
#include "core/model/PlanStatus.h"

#include "core/messages/Reporter.h"
#include "core/model/PlanStore.h"
#include "core/model/ShowFailure.h"
#include "core/model/uPlanLists.h"
#include "core/storage/Database.h"
#include "core/storage/WriteBatch.h"

bool SetPlanStatus(Database& db, Reporter& reporter, PlanKind kind, PlanTable& list, Status status,
                   qint64 id) {
    // The statement does not use the kind; it only picks which list the reload refreshes.
    const DbResult result = PlanStore::SetPlanStatus(db, id, status);
    ShowDbFailure(reporter, result);
    if (result) // inside a tick's batch, once when the tick ends
        WriteBatch::Reload(
            db, &list, [&reporter, &db, &list, kind] { ReloadPlanList(db, reporter, list, kind); });
    return result.ok();
}

bool ReloadPlanList(Database& db, Reporter& reporter, PlanTable& list, PlanKind kind) {
    QString error;
    if (GetPlanList(db, list, kind, &error))
        return true;
    reporter.error(error);
    return false;
}
