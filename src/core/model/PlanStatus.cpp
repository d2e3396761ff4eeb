#include "core/model/PlanStatus.h"

#include "core/messages/Prompter.h"
#include "core/model/PlanStore.h"
#include "core/model/uPlanLists.h"
#include "core/storage/Database.h"
#include "core/storage/WriteBatch.h"

bool SetPlanStatus(Database& db, PlanKind kind, PlanTable& list, Status status, qint64 id) {
    const DbResult result = PlanStore::SetPlanStatus(db, id, status);
    ShowDbFailure(result);
    if (result) // inside a tick's batch, once when the tick ends
        WriteBatch::Reload(db, &list, [&db, &list, kind] { GetPlanList(db, list, kind); });
    return result.ok();
}
