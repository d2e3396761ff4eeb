#include "core/PlanStatus.h"

#include "core/PlanStore.h"
#include "core/Prompter.h"
#include "core/uPlanLists.h"

bool SetPlanStatus(const QString& planType, TVirtualTreeAdapter& list, const QString& status,
                   const QString& id) {
    const DbResult result = PlanStore::SetPlanStatus(id, status);
    ShowDbFailure(result);
    if (result)
        GetPlanList(list, planType);
    return result.ok();
}
