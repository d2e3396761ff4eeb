/*
 * Holds the row helpers that the import readers, the preview and the writer share. They turn an
 * ImportRow into a Holiday or a DayRule and load all stored rows. They also tell whether a row is
 * stored already and give the texts a preview shows. MatchStored sets the exists flag that
 * ImportRowStateText reads.
 */
#include "core/exchange/ImportRows.h"

#include "core/storage/Database.h"

#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"

QString ImportKindText(ImportKind kind) {
    switch (kind) {
    case ImportKind::Holiday:
        return QStringLiteral("节假日");
    case ImportKind::MakeUpWorkday:
        return DayRuleKindText(DayRuleKind::MakeUpWorkday);
    case ImportKind::SpecialSchedule:
        return DayRuleKindText(DayRuleKind::SpecialSchedule);
    case ImportKind::Plan:
        return QStringLiteral("计划");
    case ImportKind::Skip:
        break;
    }
    return QStringLiteral("不导入");
}

Holiday ImportRow::holiday() const {
    Holiday h;
    h.status = status;
    h.name = name;
    h.begin = begin;
    h.end = end;
    return h;
}

DayRule ImportRow::rule() const {
    DayRule r;
    r.status = status;
    r.name = name;
    // Every kind other than SpecialSchedule, including Holiday, Plan and Skip, gives a 调休上班 rule;
    // weekday and schedule are copied whatever the kind.
    r.kind = kind == ImportKind::SpecialSchedule ? DayRuleKind::SpecialSchedule
                                                 : DayRuleKind::MakeUpWorkday;
    r.begin = begin;
    r.end = end;
    r.weekday = weekday;
    r.schedule = schedule;
    return r;
}

bool LoadStoredRows(Database& db, StoredRows* stored, QString* error) {
    PlanLists lists(db);
    // Rows are appended list by list in this kind order. Nothing in *stored is cleared, and on a
    // failure the rows read so far stay in it.
    for (PlanKind kind : {PlanKind::Once, PlanKind::Day, PlanKind::Week, PlanKind::Month}) {
        PlanTable& table = lists.ForKind(kind);
        if (!GetPlanList(db, table, kind, error))
            return false;
        for (int i = 0; i < table.RowCount(); ++i)
            stored->plans << table.At(i);
    }
    if (!GetHolidayList(db, lists.holiday, error) || !GetDayRuleList(db, lists.rules, error))
        return false;
    for (int i = 0; i < lists.holiday.RowCount(); ++i)
        stored->holidays << lists.holiday.At(i);
    for (int i = 0; i < lists.rules.RowCount(); ++i)
        stored->rules << lists.rules.At(i);
    return true;
}

bool IsStored(const ImportRow& row, const StoredRows& stored) {
    // Without matchDates every date pair counts as the same, so only the name decides.
    const auto sameDates = [&row](const QDate& begin, const QDate& end) {
        return !row.matchDates || (begin == row.begin && end == row.end);
    };
    switch (row.kind) {
    case ImportKind::Plan:
        for (const Plan& p : stored.plans) {
            // A plan matches on kind and name alone; matchDates does not apply to plans.
            if (p.kind == row.plan.kind && p.name == row.plan.name)
                return true;
        }
        return false;
    case ImportKind::Holiday:
        for (const Holiday& h : stored.holidays) {
            if (h.name == row.name && sameDates(h.begin, h.end))
                return true;
        }
        return false;
    case ImportKind::MakeUpWorkday:
    case ImportKind::SpecialSchedule:
        for (const DayRule& r : stored.rules) {
            // With matchDates, a rule must also share begin, end and kind, so a 调休上班 and a 特殊作息 of
            // one name and dates differ. Without it, any rule of that name counts.
            if (r.name == row.name && sameDates(r.begin, r.end) &&
                (!row.matchDates || r.kind == row.rule().kind))
                return true;
        }
        return false;
    case ImportKind::Skip:
        break;
    }
    return false;
}

void MatchStored(QList<ImportRow>& rows, const StoredRows& stored) {
    for (ImportRow& row : rows)
        row.exists = IsStored(row, stored);
}

QString ImportRowArrangement(const ImportRow& row) {
    switch (row.kind) {
    case ImportKind::MakeUpWorkday:
    case ImportKind::SpecialSchedule:
        return DayRuleEffectText(row.rule());
    case ImportKind::Plan:
        return QStringLiteral("%1 %2 %3~%4")
            .arg(KindText(row.plan.kind), PlayDateText(row.plan), TimeText(row.plan.begin),
                 TimeText(row.plan.end));
    case ImportKind::Holiday:
    case ImportKind::Skip:
        break;
    }
    return {};
}

QString ImportRowStateText(const ImportRow& row) {
    // exists is tested first, so a stored row reads 已存在 even when its kind is Skip.
    if (row.exists)
        return QStringLiteral("已存在");
    if (row.kind == ImportKind::Skip)
        return ImportKindText(ImportKind::Skip);
    return QStringLiteral("将添加");
}
