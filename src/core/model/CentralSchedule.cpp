#include "core/model/CentralSchedule.h"

#include "core/storage/Database.h"
#include "core/storage/SqliteHelper.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

CentralSchedule* g_schedule = nullptr;

// The longest an editing service waits for the server and the local copy: below the web page's
// wait for the engine, so that its answer is this one.
constexpr int kCentralWaitMs = 2500;

// Waits for the write with the event loop running (timers, sockets; no user input, so that a
// dialog's button cannot be pressed twice). False when the wait ran out.
bool waitFor(const CentralWrite& state) {
    if (state.done)
        return true;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (state.done || waited.elapsed() >= kCentralWaitMs)
            loop.quit();
    });
    poll.start(10);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return state.done;
}

} // namespace

void SetCentralSchedule(CentralSchedule* schedule) {
    g_schedule = schedule;
}

CentralSchedule* ActiveCentralSchedule() {
    return g_schedule;
}

bool FollowsCentralSchedule() {
    return ActiveCentralSchedule() != nullptr;
}

QString OwnZone() {
    const CentralSchedule* schedule = ActiveCentralSchedule();
    return schedule ? schedule->zone() : QString();
}

QString CentralUnreachableText() {
    return QStringLiteral("无法连接中心服务器，修改没有保存。各播放点仍按原计划播放。");
}

QString CentralRefusedText() {
    return QStringLiteral("中心服务器没有接受这次修改，修改没有保存。各播放点仍按原计划播放。");
}

QString CentralUncertainText() {
    return QStringLiteral("中心服务器没有及时回答，不能确定修改是否已保存。请稍后查看计划列表。");
}

DbResult WriteCentralSchedule(CentralSchedule& server, const ScheduleChange& change,
                              CentralWritten* written) {
    auto state = std::make_shared<CentralWrite>();
    server.write(change, state);
    if (!waitFor(*state)) {
        state->abandoned = true; // a writer that has not committed yet rolls back
        if (!state->done)
            return DbResult::failure(DbResult::Kind::Central, CentralUncertainText());
    }
    CentralWrite::Outcome outcome;
    {
        const std::lock_guard lock(state->mutex);
        outcome = state->outcome;
        written->newId = state->newId;
        written->newIds = state->newIds;
        written->changed = state->changed;
        written->refusal = state->refusal;
    }
    switch (outcome) {
    case CentralWrite::Outcome::Saved:
        break;
    case CentralWrite::Outcome::Unreachable:
        return DbResult::failure(DbResult::Kind::Central, CentralUnreachableText());
    case CentralWrite::Outcome::Refused:
        return DbResult::failure(DbResult::Kind::Central, written->refusal.isEmpty()
                                                              ? CentralRefusedText()
                                                              : written->refusal);
    case CentralWrite::Outcome::Uncertain:
        return DbResult::failure(DbResult::Kind::Central, CentralUncertainText());
    }
    return {};
}

DbResult ScheduleEdit(Database& db, const Actor& actor, const QString& action,
                      const AuditedRows& rows, const ScheduleChange& change,
                      const std::function<DbResult()>& local, bool adding) {
    CentralSchedule* server = g_schedule;
    if (!server)
        return AuditedChange(db, actor, action, rows, local, adding);
    const bool namesRow = change.action == ScheduleAction::Modify ||
                          change.action == ScheduleAction::Delete ||
                          change.action == ScheduleAction::SetStatus;
    if (namesRow)
        if (DbResult refused = TakeRowId(change.id); !refused)
            return refused;

    QString before;
    if (!adding)
        if (DbResult r = AuditedRowsText(db, rows, &before); !r)
            return r;
    CentralWritten written;
    if (DbResult r = WriteCentralSchedule(*server, change, &written); !r)
        return r;
    const qint64 newId = written.newId;
    const bool changed = written.changed;
    if (!changed)
        return {};
    // The local copy holds the change by now (unless its catch-up is slow): the audit row
    // shows the rows as this program has them.
    QString after;
    const DbResult read =
        adding ? AuditedRowsText(db, {rows.table, QStringLiteral("ID =?"), {newId}, rows.columns},
                                 &after)
               : AuditedRowsText(db, rows, &after);
    if (!read)
        return read;
    // A new password changes no column the trail shows, and is recorded all the same.
    if (change.table == ScheduleTable::Users)
        return RecordChangedRows(db, actor, action, before, after);
    return RecordAudit(db, actor, action, before, after);
}
