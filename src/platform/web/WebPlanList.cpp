/*
 * Splits a plan list's delivery into two steps. SnapshotOf runs on the engine's thread and copies
 * the table's visible column indexes, their captions, and each row's number and plan. PlanListJson
 * later turns that snapshot into JSON by hand on another thread. Each cell's text comes from
 * PlanCellText, called with the row's plan, its number and the table's column index, so no table
 * access is needed while writing.
 */
#include "platform/web/WebPlanList.h"

#include "core/model/uPlanData.h"
#include "core/model/uPlanLists.h"

namespace {

// A JSON string: quotes, backslashes and control characters escaped, the rest as UTF-8.
void appendString(QByteArray& out, const QString& text) {
    out += '"';
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (uchar(c) < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[uchar(c) >> 4];
            out += "0123456789abcdef"[uchar(c) & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

// The columns and captions are appended together, so columns[i] is the table index whose header is
// captions[i].
PlanListSnapshot SnapshotOf(const PlanTable& table) {
    PlanListSnapshot list;
    for (int c = 0; c < table.ColumnCount(); ++c)
        if (table.Column(c).visible) {
            list.columns << c;
            list.captions << table.Column(c).text;
        }
    list.rows.reserve(size_t(table.RowCount()));
    for (int r = 0; r < table.RowCount(); ++r)
        list.rows.emplace_back(table.Number(r), table.At(r));
    return list;
}

QByteArray PlanListJson(const PlanListSnapshot& list) {
    QByteArray out;
    // A size hint only, of about 160 bytes per row plus the frame; the output grows past it as
    // needed.
    out.reserve(qsizetype(list.rows.size()) * 160 + 256);
    out += "{\"columns\":[";
    for (qsizetype c = 0; c < list.captions.size(); ++c) {
        if (c)
            out += ',';
        appendString(out, list.captions[c]);
    }
    out += "],\"rows\":[";
    for (size_t r = 0; r < list.rows.size(); ++r) {
        const auto& [number, plan] = list.rows[r];
        if (r)
            out += ',';
        // The id as text, as the page keeps every id.
        out += "{\"id\":\"" + QByteArray::number(plan.id) + "\",\"cells\":[";
        for (qsizetype c = 0; c < list.columns.size(); ++c) {
            if (c)
                out += ',';
            // The table's own column index is passed, not the position among the visible ones.
            appendString(out, PlanCellText(plan, number, list.columns[c]));
        }
        out += "]}";
    }
    out += "]}";
    return out;
}
