#pragma once

#include <QString>

class TVirtualTreeAdapter;

// Writes one plan's status into tb_Plan and, when the statement succeeds, reloads that kind's
// plan list (at the end of the tick when a write batch is open). An ID that is not a whole number
// refuses the command; every failure is shown to the user and gives false.
bool SetPlanStatus(const QString& planType, TVirtualTreeAdapter& list, const QString& status,
                   const QString& id);
