#include "core/model/PlanStatus.h"

#include "core/messages/Prompter.h"
#include "core/model/PlanStore.h"
#include "core/model/uPlanLists.h"
#include "core/storage/WriteBatch.h"

bool SetPlanStatus(const QString& planType, TVirtualTreeAdapter& list, const QString& status,
                   const QString& id) {
    const DbResult result = PlanStore::SetPlanStatus(id, status);
    ShowDbFailure(result);
    if (result) // inside a tick's batch, once when the tick ends
        WriteBatch::Reload(&list, [&list, planType] { GetPlanList(list, planType); });
    return result.ok();
}
