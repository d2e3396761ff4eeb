/*
 * Turns a list adapter into the page's JSON: it picks the visible columns once, then walks the
 * rows in display order, passing each visible cell's text through the optional cell hook and
 * attaching the row id as text and any values.
 */
#include "platform/web/WebTableJson.h"

#include "core/model/uVirtualTreeHelper.h"

#include <QJsonArray>

QJsonObject WebTableJson(const TVirtualTreeAdapter& table, const WebTableRows& rows) {
    QJsonArray columns;
    QList<int> shown;
    // Hidden columns are left out of both captions and cells, so every cells array lines up with
    // columns.
    for (int c = 0; c < table.ColumnCount(); ++c)
        if (table.Column(c).visible) {
            shown << c;
            columns << table.Column(c).text;
        }
    QJsonArray list;
    for (int r = 0; r < table.RowCount(); ++r) {
        QJsonArray cells;
        for (int c : shown)
            cells << (rows.cell ? rows.cell(r, c, table.GetCell(c, r)) : table.GetCell(c, r));
        QJsonObject row{{"id", QString::number(rows.id(r))}, {"cells", cells}};
        if (rows.values)
            row.insert("values", rows.values(r));
        list << row;
    }
    return {{"columns", columns}, {"rows", list}};
}
