/*
 * Reads tb_Log rows into log entries, newest first, for either today's view or the whole log,
 * paged by limit and offset. Each row's stamp becomes the entry's creation time, and its plan
 * columns are parsed through PlanFromFields.
 */
#include "core/model/RunLogRows.h"

#include "core/model/StoredText.h"
#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

DbResult ReadRunLogRows(Database& db, RunLogView view, const QDate& today, int offset, int limit,
                        std::vector<LogEntry>* entries) {
    entries->clear();
    QString sql = QStringLiteral(" select * \r\n from tb_Log \r\n");
    SqlParams params;
    if (view == RunLogView::Today) {
        // A range of the stamp's text, so that the index on it serves a large log.
        const QString format = QStringLiteral("yyyy-MM-dd");
        sql += QStringLiteral(" where CreateTime >=? and CreateTime <?\r\n");
        params << today.toString(format) << today.addDays(1).toString(format);
    }
    sql += QStringLiteral(" order by CreateTime desc \r\n limit ? offset ? \r\n");
    // A negative limit is passed as -1, which SQLite reads as no limit; a negative offset becomes
    // 0.
    params << (limit < 0 ? -1 : limit) << qMax(0, offset);

    // ID and CreateTime come first, then the plan columns but ID. texts.mid(1), with its first
    // item replaced by the ID, lines up with kPlanColumns.
    const QStringList fields =
        QStringList{QStringLiteral("ID"), QStringLiteral("CreateTime")} + kPlanColumns.mid(1);
    return db.queryEach(sql, params, fields, [entries](const QStringList& texts) {
        LogEntry entry;
        entry.id = texts[0].toLongLong();
        entry.created = StampFromText(texts[1]);
        QStringList plan = texts.mid(1);
        // Overwrites the stamp so the list starts with the ID; PlanFromFields' kind result is
        // ignored, so an unknown kind is listed as Once.
        plan[0] = texts[0]; // the plan's fields: its ID is the row's
        PlanFromFields(plan, &entry.plan);
        entries->push_back(std::move(entry));
    });
}
