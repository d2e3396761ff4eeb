/*
 * Adds holiday overlaps to the day-rule view. A rule's effect cell gets the overlap text in
 * full-width brackets. Text ending in the holiday-priority marker is drawn brown. The view
 * repaints whenever the holiday list finishes an update.
 */
#include "ui/RuleOverlapColumn.h"

#include "core/model/uPlanLists.h"
#include "core/schedule/DayRules.h"
#include "ui/GridTreeView.h"

namespace {

const QString kOpen = QStringLiteral("（");
const QString kClose = QStringLiteral("）");

} // namespace

void ShowRuleOverlaps(GridTreeView* vstRules, const PlanLists& lists,
                      std::function<QColor(const QString&)> colour) {
    // The rule captures lists by reference, so lists must outlive the view. Cells of other
    // columns, and rows for which Find gives nothing, keep their text.
    vstRules->setDisplayTextRule([&lists](int row, int column, const QString& text) {
        const DayRule* rule = lists.rules.Find(row);
        if (column != kRuleCellEffect || !rule)
            return text;
        const QString overlap = HolidayOverlapText(lists.holiday, *rule);
        return overlap.isEmpty() ? text : text + kOpen + overlap + kClose;
    });
    // The colour rule sees the shown text; only an effect cell can end so.
    vstRules->setTextColorRule([colour = std::move(colour)](const QString& text) {
        // Only the overlap suffix ends in "节假日优先" plus the closing bracket. Any other text falls
        // to colour, or to an invalid QColor when colour is empty.
        if (text.endsWith(QStringLiteral("节假日优先") + kClose))
            return QColor(160, 64, 0);
        return colour ? colour(text) : QColor();
    });
    GridTreeView* view = vstRules;
    // A holiday reload changes the overlap text without touching the rule rows, so a repaint runs
    // the display rule again. The connection is dropped with the view.
    QObject::connect(&lists.holiday, &TVirtualTreeAdapter::updateFinished, view,
                     [view] { view->viewport()->update(); });
}
