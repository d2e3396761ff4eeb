// The engine-thread side of the operator's controls and the admin pages of the web page.

#include "core/Clock.h"
#include "core/Engine.h"
#include "core/messages/MessageCenter.h"
#include "core/model/UserEditing.h"
#include "core/model/uPlanLists.h"
#include "platform/EngineStatus.h"
#include "platform/SettingsSave.h"
#include "platform/web/WebAdminJson.h"
#include "platform/web/WebEngineSide.h"
#include "platform/web/WebTableJson.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <numeric>

namespace {

// One-line JSON text, as stored in the audit trail's before and after columns.
QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The same {ok, message} shape the routes send back for a refused change.
QJsonObject failed(const QString& text) {
    return {{"ok", false}, {"message", text}};
}

} // namespace

bool WebEngineSide::dismissMessage(quint64 id) {
    // A message that is already gone gives false, which the route answers with a 409.
    if (!m_engine.messageCenter().find(id))
        return false;
    m_engine.messageCenter().dismiss(id);
    return true;
}

bool WebEngineSide::auditionPlan(PlanKind kind, qint64 planId) {
    // Whoever asked is not at the machine's screen: a music that will not play is kept as a
    // message, never shown in a box that would hold up the engine.
    const Reporter::TimedPath noBox(m_engine.reporter());
    // The TimedPath set up above is in force for this call only.
    return m_engine.AuditionPlan(kind, planId);
}

void WebEngineSide::setVolume(int left, int right) {
    // Through the status, so that an attached window's bars follow.
    m_status.setLeftVolume(left);
    m_status.setRightVolume(right);
    // Published after both bars are set, so the change goes out as one.
    publish();
}

QJsonObject WebEngineSide::logPage(RunLogView view, int page) const {
    std::vector<LogEntry> entries;
    // Pages count from 0; page 2 starts at row 2 × kPageRows.
    const int first = page * kPageRows;
    // One row more than shown tells whether another page follows, without counting them all.
    const DbResult r = ReadRunLogRows(m_engine.database(), view, m_engine.clock().now().date(),
                                      first, kPageRows + 1, &entries);
    if (!r)
        return {{"error", r.error()}};
    const bool more = int(entries.size()) > kPageRows;
    if (more)
        entries.pop_back();
    std::vector<int> numbers(entries.size());
    // The row numbers shown continue across pages. If first is 40, the rows are numbered 41, 42
    // and so on.
    std::iota(numbers.begin(), numbers.end(), first + 1);
    LogTable table;
    table.Assign(std::move(entries), numbers);
    // Each row's id is the log entry's own id, not its row number.
    QJsonObject answer = WebTableJson(table, {.id = [&](int r) { return table.At(r).id; }});
    answer.insert("page", page);
    answer.insert("more", more);
    return answer;
}

QJsonObject WebEngineSide::auditPage(int page) const {
    QList<AuditEntry> entries;
    // The same extra-row test as logPage. ListAudit takes the row limit before the offset.
    if (DbResult r = ListAudit(m_engine.database(), kPageRows + 1, page * kPageRows, &entries); !r)
        return {{"error", r.error()}};
    const bool more = entries.size() > kPageRows;
    if (more)
        entries.removeLast();
    QJsonArray rows;
    for (const AuditEntry& e : entries)
        rows << AuditEntryJson(e);
    return {{"rows", rows}, {"page", page}, {"more", more}};
}

QJsonObject WebEngineSide::settings() const {
    return WindowSettingsJson(ReadSettings());
}

QJsonObject WebEngineSide::saveSettings(const Settings& wanted, const Actor& actor) {
    // The stored settings are read before the save, so the audit entry can show both before and
    // after.
    const QJsonObject before = WindowSettingsJson(ReadSettings());
    const SettingsSaveResult result = SaveWindowSettings(wanted);
    if (!result.saved)
        return failed(result.error);
    // Reached only after a successful save.
    m_engine.GetSetting();
    // The answer and the audit show what was stored, which may differ from what was asked for.
    const QJsonObject after = WindowSettingsJson(result.stored);
    QJsonObject answer{{"ok", true},
                       {"settings", after},
                       {"message", QStringLiteral("提示: ") +
                                       m_engine.clock().now().toString(QStringLiteral("HH:mm:ss")) +
                                       QStringLiteral(" 设置保存成功！")}};
    // A refused autorun is reported beside a save that still counts as done.
    if (!result.autorunRefusal.isEmpty())
        answer.insert("autorunRefusal", result.autorunRefusal);
    // A failed audit write does not undo the save: the answer keeps ok true and adds auditError.
    if (DbResult r = RecordAudit(m_engine.database(), actor, QStringLiteral("修改系统设置"),
                                 compact(before), compact(after));
        !r)
        answer.insert("auditError", r.error());
    return answer;
}

QJsonObject WebEngineSide::users() const {
    QList<User> users;
    if (DbResult r = UserStore::ListUsers(m_engine.database(), &users); !r)
        return {{"error", r.error()}};
    QJsonArray rows;
    // Ids go out as text, and roles as their display text, which RoleFromText reads back.
    for (const User& u : users)
        rows << QJsonObject{
            {"id", QString::number(u.id)}, {"name", u.name}, {"role", RoleText(u.role)}};
    return {{"users", rows}};
}

DbResult WebEngineSide::addUser(const QString& name, Role role, const QByteArray& hash,
                                const Actor& actor) {
    // Each change builds a UserEditing for this database and actor and returns its result as it
    // is; the same holds for the three methods below.
    return UserEditing(m_engine.database(), actor).AddUser(name, role, hash);
}

DbResult WebEngineSide::setRole(qint64 userId, Role role, const Actor& actor) {
    return UserEditing(m_engine.database(), actor).SetRole(userId, role);
}

DbResult WebEngineSide::setPasswordHash(qint64 userId, const QByteArray& hash, const Actor& actor) {
    return UserEditing(m_engine.database(), actor).SetPasswordHash(userId, hash);
}

DbResult WebEngineSide::deleteUser(qint64 userId, const Actor& actor) {
    return UserEditing(m_engine.database(), actor).DeleteUser(userId);
}
