/*
 * Carries out each change of plans and holidays for any front end. Overloaded Check functions
 * validate the input. Name checks refuse a taken plan name within its kind and a taken holiday
 * name. Each change goes through audited into ScheduleEdit with both a central ScheduleChange and
 * a local PlanStore call. After a change, the affected list in the shared PlanLists is reloaded:
 * the plan list of that kind, or the holiday list. Database failures go to the reporter, while
 * refusals and central errors come back as the EditOutcome's message, and plan adds and modifies
 * append a note when the music file is missing.
 */
#include "core/model/PlanEditing.h"

#include "core/messages/Reporter.h"
#include "core/model/PlanStatus.h"
#include "core/model/PlanStore.h"
#include "core/model/ShowFailure.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/storage/Database.h"
#include "core/storage/WriteBatch.h"

#include <QFileInfo>

namespace {

// Makes a refusal from a UTF-16 literal and names the input the editor should correct.
EditOutcome refused(const char16_t* text, EditField field) {
    return {false, QString::fromUtf16(text), field};
}

// The plan is stored anyway: the file may sit on a drive that is plugged in later.
QString missingMusicNote(const Plan& plan) {
    // isFile is false both for a missing path and for a directory, so either gets the note. The
    // note is only appended to success messages.
    if (QFileInfo(plan.music).isFile())
        return {};
    return QStringLiteral(" 注意: 音乐文件不存在！");
}

// Shows a failure; true when the command went through.
bool shown(Reporter& reporter, const DbResult& result) {
    ShowDbFailure(reporter, result);
    return result.ok();
}

// These are the where-clauses of the audited rows. The plan ones that take a kind limit the audit
// row to the rows of the list named.
const QString kPlans = QStringLiteral("tb_Plan");
const QString kHolidays = QStringLiteral("tb_Holiday");
const QString kById = QStringLiteral("ID =?");
const QString kByKind = QStringLiteral("PlanType =?");
const QString kByIdAndKind = QStringLiteral("ID =? and PlanType =?");

// The kind names the plan list; the id and status matter only to the actions that use them.
ScheduleChange planChange(ScheduleAction action, PlanKind kind, qint64 id = 0,
                          Status status = Status::Enabled) {
    ScheduleChange c;
    c.action = action;
    c.kind = kind;
    c.id = id;
    c.status = status;
    return c;
}

ScheduleChange holidayChange(ScheduleAction action, qint64 id = 0,
                             Status status = Status::Enabled) {
    // Holidays have no kind, so Once only fills the field, and the table is then switched to
    // holidays.
    ScheduleChange c = planChange(action, PlanKind::Once, id, status);
    c.table = ScheduleTable::Holidays;
    return c;
}

} // namespace

DbResult PlanEditing::audited(const QString& action, const AuditedRows& rows,
                              const ScheduleChange& central,
                              const std::function<DbResult()>& change, bool adding) const {
    return ScheduleEdit(m_lists.db(), m_actor, action, rows, central, change, adding);
}

// Removes every single quote, so "it's" becomes "its". It is used on the names repeated in the
// taken-name refusals.
QString PlanEditing::WithoutQuotes(const QString& text) {
    QString out = text;
    return out.remove(QLatin1Char('\''));
}

// The checks run in order and the first failure wins. A Once plan needs a date, a Week plan at
// least one weekday bit, a Month plan a day from 1 to 31, and a Day plan nothing more. The end
// time must be strictly after the begin time, so 08:00 to 08:00 is refused. Date limits are
// checked only when the plan is not unlimited, and equal limit dates pass.
EditOutcome PlanEditing::Check(const Plan& plan) {
    if (plan.name.trimmed().isEmpty())
        return refused(u"提示: 请填写计划名称！", EditField::Name);
    switch (plan.kind) {
    case PlanKind::Once:
        if (!plan.playDate.isValid())
            return refused(u"提示: 请选择播放日期！", EditField::PlayDate);
        break;
    case PlanKind::Day:
        break;
    case PlanKind::Week:
        if (plan.weekdays == 0)
            return refused(u"提示: 请至少选择一天！", EditField::PlayDate);
        break;
    case PlanKind::Month:
        if (plan.monthDay < 1 || plan.monthDay > 31)
            return refused(u"提示: 请选择1到31号中的一天！", EditField::PlayDate);
        break;
    }
    if (plan.music.trimmed().isEmpty())
        return refused(u"提示: 请输入播放内容！", EditField::Music);
    if (!plan.begin.isValid() || !plan.end.isValid() || !(plan.end > plan.begin))
        return refused(u"提示: 【结束时间】必须大于【开始时间】！", EditField::Times);
    if (!plan.unlimited &&
        (!plan.limitBegin.isValid() || !plan.limitEnd.isValid() || plan.limitEnd < plan.limitBegin))
        return refused(u"提示: 必须【开始日期】<=【结束日期】！", EditField::Limits);
    return {true, {}, EditField::None};
}

EditOutcome PlanEditing::Check(const PlanZones& zones) {
    // A plan must ring in at least one zone. Callers apply this check only when zones are given
    // and a central schedule is followed.
    if (zones.none())
        return refused(u"提示: 请至少选择一个播放区域！", EditField::Zones);
    return {true, {}, EditField::None};
}

EditOutcome PlanEditing::Check(const Holiday& holiday) {
    if (holiday.name.trimmed().isEmpty())
        return refused(u"提示: 请填写节假日名称！", EditField::Name);
    if (!holiday.begin.isValid() || !holiday.end.isValid() || holiday.end < holiday.begin)
        return refused(u"提示: 【结束日期】不能小于【开始日期】！", EditField::Dates);
    return {true, {}, EditField::None};
}

void PlanEditing::reload(PlanKind kind) {
    ReloadPlanList(m_lists.db(), m_reporter, m_lists.ForKind(kind), kind);
}

void PlanEditing::reloadHolidays() {
    if (QString error; !GetHolidayList(m_lists.db(), m_lists.holiday, &error))
        m_reporter.error(error);
}

EditOutcome PlanEditing::AddPlan(const Plan& plan, const std::optional<PlanZones>& zones) {
    if (EditOutcome checked = Check(plan); !checked.ok)
        return checked;
    // Without a central schedule the zones go unchecked. They still ride along in the change, but
    // ScheduleEdit then runs the local statement.
    if (zones && FollowsCentralSchedule())
        if (EditOutcome checked = Check(*zones); !checked.ok)
            return checked;
    bool exists = false;
    // The taken-name lookup is made for the plan's kind, in the local table.
    if (const DbResult result = PlanStore::PlanExists(m_lists.db(), plan.kind, plan.name, &exists);
        !result) {
        ShowDbFailure(m_reporter, result);
        return {};
    }
    if (exists)
        return {false, QStringLiteral("提示: 此计划名称已存在: ") + WithoutQuotes(plan.name),
                EditField::Name};
    ScheduleChange addPlan = planChange(ScheduleAction::Add, plan.kind);
    addPlan.plan = plan;
    addPlan.zones = zones;
    // adding is true, so the audited rows need no where-clause. The after state is read as the
    // inserted row, and on the central path that row is found by the new central id.
    if (const DbResult added = audited(
            QStringLiteral("添加计划"), {kPlans, {}, {}}, addPlan,
            [&] { return PlanStore::AddPlan(m_lists.db(), plan); }, true);
        !added) {
        // A central failure is returned with its own text; nothing was written, so there is no
        // reload.
        if (added.kind() == DbResult::Kind::Central)
            return {false, added.error(), EditField::None};
        ShowDbFailure(m_reporter, added);
        return {false, QStringLiteral("提示: 添加失败！"), EditField::None};
    }
    reload(plan.kind);
    return {true, QStringLiteral("提示: 添加成功！") + missingMusicNote(plan), EditField::None};
}

EditOutcome PlanEditing::ModifyPlan(const Plan& plan, const std::optional<PlanZones>& zones) {
    if (EditOutcome checked = Check(plan); !checked.ok)
        return checked;
    // central is true only when zones were given and a central schedule is followed. Only then are
    // zones dereferenced below or passed on, so a modified plan otherwise keeps its zones.
    const bool central = zones && FollowsCentralSchedule();
    if (central)
        if (EditOutcome checked = Check(*zones); !checked.ok)
            return checked;
    ScheduleChange modify = planChange(ScheduleAction::Modify, plan.kind, plan.id);
    modify.plan = plan;
    if (central)
        modify.zones = zones;
    // A plan moved away from this player's zone leaves its copy: gone afterwards, and no less
    // modified for that, when it was there before.
    bool movedAway = false;
    // When the new zones leave out this player's zone, the plan drops out of the local copy after
    // the write. movedAway records whether the plan was there before, and it must be read now
    // because afterwards the row is gone.
    if (central && !zones->has(OwnZone()))
        if (const DbResult r =
                PlanStore::PlanIdExists(m_lists.db(), plan.kind, plan.id, &movedAway);
            !r) {
            ShowDbFailure(m_reporter, r);
            return {};
        }
    bool exists = false;
    const EditOutcome outcome = ModifiedOutcome(
        m_reporter,
        audited(QStringLiteral("修改计划"), {kPlans, kByIdAndKind, {plan.id, KindText(plan.kind)}},
                modify, [&] { return PlanStore::ModifyPlan(m_lists.db(), plan); }),
        [&] {
            // After a move away, the lookup would find nothing and report a deleted row, so exists
            // is set true and the modify counts as a success.
            if (movedAway) {
                exists = true;
                return DbResult{};
            }
            return PlanStore::PlanIdExists(m_lists.db(), plan.kind, plan.id, &exists);
        },
        exists, [&] { reload(plan.kind); });
    // Failures are passed on unchanged, so the missing-music note is added only to a success.
    if (!outcome.ok)
        return outcome;
    // The editor closes after a modification, so the note goes into the success box.
    return {true, outcome.message + missingMusicNote(plan), EditField::None};
}

bool PlanEditing::DeletePlan(PlanKind kind, qint64 id) {
    // The plan's kind is part of both the where-clause and the statement, so an id belonging to
    // another list's plan is neither recorded nor deleted.
    const DbResult result =
        audited(QStringLiteral("删除计划"), {kPlans, kByIdAndKind, {id, KindText(kind)}},
                planChange(ScheduleAction::Delete, kind, id),
                [&] { return PlanStore::DeletePlan(m_lists.db(), kind, id); });
    ShowDbFailure(m_reporter, result);
    // A refused ID stops here; a failed statement still reloads the list.
    if (result.kind() != DbResult::Kind::BadRowId)
        reload(kind);
    return result.ok();
}

bool PlanEditing::SetPlanStatus(PlanKind kind, qint64 id, Status status) {
    const DbResult result = audited(QStringLiteral("设置计划状态"), {kPlans, kById, {id}},
                                    planChange(ScheduleAction::SetStatus, kind, id, status), [&] {
                                        return PlanStore::SetPlanStatus(m_lists.db(), id, status);
                                    });
    ShowDbFailure(m_reporter, result);
    // The list is looked up once, so that the deferred reload refills this same list.
    PlanTable& list = m_lists.ForKind(kind);
    if (result) // inside a tick's batch, once when the tick ends
        WriteBatch::Reload(m_lists.db(), &list, [this, &list, kind] {
            ReloadPlanList(m_lists.db(), m_reporter, list, kind);
        });
    return result.ok();
}

bool PlanEditing::SetAllPlansStatus(PlanKind kind, Status status) {
    // The status is set for the plans of this kind only, and the audit row records every plan of
    // that kind before and after.
    if (!shown(m_reporter,
               audited(QStringLiteral("设置全部计划状态"), {kPlans, kByKind, {KindText(kind)}},
                       planChange(ScheduleAction::SetAllStatus, kind, 0, status),
                       [&] { return PlanStore::SetAllPlansStatus(m_lists.db(), kind, status); })))
        return false;
    reload(kind);
    return true;
}

bool PlanEditing::DeleteAllPlans(PlanKind kind) {
    const bool ok = shown(
        m_reporter, audited(QStringLiteral("删除全部计划"), {kPlans, kByKind, {KindText(kind)}},
                            planChange(ScheduleAction::DeleteAll, kind),
                            [&] { return PlanStore::DeleteAllPlans(m_lists.db(), kind); }));
    // The list is reloaded even when the delete fails, so it shows whatever the table now holds.
    reload(kind);
    return ok;
}

EditOutcome PlanEditing::AddHoliday(const Holiday& holiday) {
    if (EditOutcome checked = Check(holiday); !checked.ok)
        return checked;
    bool exists = false;
    // The name is looked up among all holidays in the local table.
    if (const DbResult result = PlanStore::HolidayExists(m_lists.db(), holiday.name, &exists);
        !result) {
        ShowDbFailure(m_reporter, result);
        return {};
    }
    if (exists)
        return {false, QStringLiteral("此节假日名称已存在: ") + WithoutQuotes(holiday.name),
                EditField::Name};
    ScheduleChange addHoliday = holidayChange(ScheduleAction::Add);
    addHoliday.holiday = holiday;
    if (const DbResult added = audited(
            QStringLiteral("添加节假日"), {kHolidays, {}, {}}, addHoliday,
            [&] { return PlanStore::AddHoliday(m_lists.db(), holiday); }, true);
        !added) {
        if (added.kind() == DbResult::Kind::Central)
            return {false, added.error(), EditField::None};
        ShowDbFailure(m_reporter, added);
        return {false, QStringLiteral("添加失败！"), EditField::None};
    }
    reloadHolidays();
    return {true, QStringLiteral("添加成功！"), EditField::None};
}

EditOutcome PlanEditing::ModifyHoliday(const Holiday& holiday) {
    if (EditOutcome checked = Check(holiday); !checked.ok)
        return checked;
    ScheduleChange modify = holidayChange(ScheduleAction::Modify, holiday.id);
    modify.holiday = holiday;
    bool exists = false;
    // The HolidayIdExists lookup after the statement sets exists, so a holiday deleted meanwhile
    // comes back as a failure rather than a success.
    return ModifiedOutcome(
        m_reporter,
        audited(QStringLiteral("修改节假日"), {kHolidays, kById, {holiday.id}}, modify,
                [&] { return PlanStore::ModifyHoliday(m_lists.db(), holiday); }),
        [&] { return PlanStore::HolidayIdExists(m_lists.db(), holiday.id, &exists); }, exists,
        [&] { reloadHolidays(); });
}

bool PlanEditing::DeleteHoliday(qint64 id) {
    const DbResult result = audited(QStringLiteral("删除节假日"), {kHolidays, kById, {id}},
                                    holidayChange(ScheduleAction::Delete, id),
                                    [&] { return PlanStore::DeleteHoliday(m_lists.db(), id); });
    ShowDbFailure(m_reporter, result);
    // A refused id stops here, as for plans; any other failure still reloads the holidays.
    if (result.kind() != DbResult::Kind::BadRowId)
        reloadHolidays();
    return result.ok();
}

bool PlanEditing::SetHolidayStatus(qint64 id, Status status) {
    if (!shown(m_reporter, audited(QStringLiteral("设置节假日状态"), {kHolidays, kById, {id}},
                                   holidayChange(ScheduleAction::SetStatus, id, status), [&] {
                                       return PlanStore::SetHolidayStatus(m_lists.db(), id, status);
                                   })))
        return false;
    reloadHolidays();
    return true;
}

bool PlanEditing::SetAllHolidaysStatus(Status status) {
    // "1" selects every holiday for the audit row, matching a statement that changes them all.
    if (!shown(m_reporter,
               audited(QStringLiteral("设置全部节假日状态"), {kHolidays, QStringLiteral("1"), {}},
                       holidayChange(ScheduleAction::SetAllStatus, 0, status),
                       [&] { return PlanStore::SetAllHolidaysStatus(m_lists.db(), status); })))
        return false;
    reloadHolidays();
    return true;
}

bool PlanEditing::DeleteAllHolidays() {
    const bool ok = shown(
        m_reporter, audited(QStringLiteral("删除全部节假日"), {kHolidays, QStringLiteral("1"), {}},
                            holidayChange(ScheduleAction::DeleteAll),
                            [this] { return PlanStore::DeleteAllHolidays(m_lists.db()); }));
    // The holidays are reloaded even when the delete fails, so the list shows whatever the table
    // holds.
    reloadHolidays();
    return ok;
}
