#include "core/model/PlanStatus.h"

#include "core/messages/Reporter.h"
#include "core/model/PlanStore.h"
#include "core/model/ShowFailure.h"
#include "core/model/uPlanLists.h"
#include "core/storage/WriteBatch.h"

bool SetPlanStatus(Reporter& reporter, PlanKind kind, PlanTable& list, Status status, qint64 id) {
    const DbResult result = PlanStore::SetPlanStatus(id, status);
    ShowDbFailure(reporter, result);
    if (result) // inside a tick's batch, once when the tick ends
        WriteBatch::Reload(&list,
                           [&reporter, &list, kind] { ReloadPlanList(reporter, list, kind); });
    return result.ok();
}

bool ReloadPlanList(Reporter& reporter, PlanTable& list, PlanKind kind) {
    QString error;
    if (GetPlanList(list, kind, &error))
        return true;
    reporter.error(error);
    return false;
}
