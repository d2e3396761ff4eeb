/*
 * Stores a plan's new status and shows any database failure. On success it reloads that plan list
 * through the write batch, and it returns whether the store succeeded.
 */
#include "core/PlanStatus.h"

#include "core/PlanStore.h"
#include "core/Prompter.h"
#include "core/WriteBatch.h"
#include "core/uPlanLists.h"

bool SetPlanStatus(const QString& planType, TVirtualTreeAdapter& list, const QString& status,
                   const QString& id) {
    const DbResult result = PlanStore::SetPlanStatus(id, status);
    ShowDbFailure(result);
    if (result) // inside a tick's batch, once when the tick ends
        WriteBatch::Reload(&list, [&list, planType] { GetPlanList(list, planType); });
    return result.ok();
}
