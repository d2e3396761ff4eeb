#pragma once

#include <QColor>
#include <QString>

#include <functional>

class GridTreeView;
struct PlanLists;

// The day-rule list says where an enabled holiday covers dates of a rule: the rule's "安排"
// cell adds "（与节假日“国庆”重叠，节假日优先）" in brown; other cells keep `colour`. Follows the
// holiday list.
void ShowRuleOverlaps(GridTreeView* vstRules, const PlanLists& lists,
                      std::function<QColor(const QString&)> colour);
