#include "core/PlanStatus.h"

#include "core/SqliteHelper.h"
#include "core/WriteBatch.h"
#include "core/uPlanLists.h"

bool SetPlanStatus(const QString& planType, TVirtualTreeAdapter& list, const QString& status,
                   const QString& id) {
    qint64 key = 0;
    if (!TakeRowId(id, &key))
        return false;
    const QString sql = SqlLines({QStringLiteral(" update tb_Plan set "),
                                  QStringLiteral(" Status =?"), QStringLiteral(" where  ID =?")});
    const bool ok = UpdateSQL(sql, {status, key});
    if (ok) // inside a tick's batch, once when the tick ends
        WriteBatch::Reload(&list, [&list, planType] { GetPlanList(list, planType); });
    return ok;
}
