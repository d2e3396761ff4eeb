/*
 * Runs one background thread that keeps a player's local copy of the schedule in step with the
 * central PostgreSQL server and reports the player's state back. Each pass of run() reconnects and
 * LISTENs when needed, pulls changes after a connect, a notification or a retry delay, upserts the
 * player's tpm_player row every few seconds, uploads new run-log and audit rows, then waits up to
 * 250 ms on the socket. The applied revision and the two upload marks carry across passes and the
 * marks are reset on each reconnect. On failure play goes on from the local copy, and each
 * distinct error is logged once.
 */
#include "central/CentralSync.h"

#include "central/CentralSchema.h"
#include "central/CentralUserSchema.h"
#include "central/LocalCopy.h"
#include "central/PgConnection.h"

#include <QElapsedTimer>

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kContactEveryMs = 5000;
// After a failed pull the next try waits at least this long, unless a reconnect or notification
// asks sooner.
constexpr int kRetryAfterFailureMs = 5000;
// How often the local run log is looked at for new rows, and how many go up in one transaction.
constexpr int kLogPollMs = 2000;
constexpr int kLogBatch = 200;

// Takes the revision off the end of each row; the highest seen raises *revision.
void takeRevisions(QList<QStringList>* rows, qint64* revision) {
    // Relies on revision being the last column of each SELECT in pull: rows at 41 and 43 with
    // *revision at 40 leave 43.
    for (QStringList& row : *rows)
        *revision = std::max(*revision, row.takeLast().toLongLong());
}

// Report fields with nothing in them go to exec as null QStrings, the same form used for an unset
// nextStart.
QString nullIfEmpty(const QString& text) {
    return text.isEmpty() ? QString() : text;
}

} // namespace

// A local table that goes up to the server row by row, keyed by player and local row id, with
// the highest id the server holds kept in tpm_player.
struct CentralSync::Trail {
    const char* insert;    // $1 the player, then the local row
    const char* readMark;  // $1 the player
    const char* raiseMark; // $1 the player, $2 its zone, $3 the highest id sent
    // The LocalCopy call giving the highest local row id, called as (local.*trail.lastId).
    bool (LocalCopy::*lastId)(qint64*, QString*);
    // Gives at most the given count of rows after an id; each row's first value is its local id,
    // which becomes the new mark.
    bool (LocalCopy::*rowsAfter)(qint64, int, QList<QStringList>*, QString*);
    const char* sent;   // "%1" rows
    const char* failed; // followed by the reason
};

namespace {

// ON CONFLICT DO NOTHING lets a batch be sent again after a commit whose outcome was lost, and
// greatest keeps the server's mark from going back.
const CentralSync::Trail kRunLog{
    "INSERT INTO tpm_run_log (player, local_id, createtime, plantype, status, planname,"
    " playdate, begintime, endtime, musicurl, limitbegindate, limitenddate) VALUES ($1, $2, $3,"
    " $4, $5, $6, $7, $8, $9, $10, $11, $12) ON CONFLICT (player, local_id) DO NOTHING",
    "SELECT uploaded_log_id FROM tpm_player WHERE name = $1",
    "INSERT INTO tpm_player (name, zone, uploaded_log_id) VALUES ($1, $2, $3)"
    " ON CONFLICT (name) DO UPDATE SET uploaded_log_id ="
    " greatest(tpm_player.uploaded_log_id, EXCLUDED.uploaded_log_id)",
    &LocalCopy::lastLogId,
    &LocalCopy::logRowsAfter,
    "运行日志 %1 条已上传到中心数据库",
    "上传运行日志失败: ",
};

// Same shape as kRunLog over tpm_audit and uploaded_audit_id; run() uploads it only when
// prepareServer found the user tables.
const CentralSync::Trail kAuditTrail{
    "INSERT INTO tpm_audit (player, local_id, time, username, address, action, before, after)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (player, local_id) DO NOTHING",
    "SELECT uploaded_audit_id FROM tpm_player WHERE name = $1",
    "INSERT INTO tpm_player (name, zone, uploaded_audit_id) VALUES ($1, $2, $3)"
    " ON CONFLICT (name) DO UPDATE SET uploaded_audit_id ="
    " greatest(tpm_player.uploaded_audit_id, EXCLUDED.uploaded_audit_id)",
    &LocalCopy::lastAuditId,
    &LocalCopy::auditRowsAfter,
    "审计记录 %1 条已上传到中心数据库",
    "上传审计记录失败: ",
};

} // namespace

CentralSync::CentralSync(CentralPlayerConfig config) : m_config(std::move(config)) {}

CentralSync::~CentralSync() {
    stop();
}

void CentralSync::start() {
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

// m_stop is checked between steps, so join waits for the step in progress, such as a connect or
// one upload batch.
void CentralSync::stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// Sleeps in 50 ms steps, so a stop during a long backoff is seen within about 50 ms.
void CentralSync::pause(int ms) const {
    QElapsedTimer waited;
    waited.start();
    while (!m_stop && waited.elapsed() < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Reads every row with a revision above the local copy's applied one, hands them to
// LocalCopy::apply and sets m_applied to the highest revision seen. A revision of 0 means a full
// read, deleted rows included, each row's second column telling whether it is live. With 40
// applied, plans at 41 and 43 and a holiday at 42, three rows are applied and m_applied becomes
// 43.
bool CentralSync::pull(PgConnection& db, LocalCopy& local, QString* error) {
    qint64 have = 0;
    bool zonesKept = false;
    if (!local.appliedRevision(&have, error) || !local.holdsPlanZones(&zonesKept, error))
        return false;
    bool followed = false;
    if (m_userTables && !local.usersFollowed(&followed, error))
        return false;
    if (!zonesKept)
        have = 0; // a copy made before its plans' zones were kept
    CentralChanges changes;
    changes.full = have == 0;
    changes.revision = have;
    // A plan of other zones still comes back, its live flag false like a deleted one.
    const QStringList params{m_config.zone, QString::number(have)};
    const QStringList since{QString::number(have)};
    // Users are read from revision 0 until the local copy follows the server's users, so the first
    // take of them is whole.
    PgRows plans, holidays, rules, users;
    // One snapshot for the lists.
    const bool read =
        db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, nullptr, error) &&
        db.exec("SELECT id, NOT deleted AND (zones IS NULL OR $1 = ANY (zones)), plantype,"
                " status, planname, playdate, begintime, endtime, musicurl, limitbegindate,"
                " limitenddate, schedule, array_to_json(zones)::text, revision FROM tpm_plan"
                " WHERE revision > $2",
                params, &plans, error) &&
        db.exec("SELECT id, NOT deleted, status, holidayname, begindate, enddate, revision"
                " FROM tpm_holiday WHERE revision > $1",
                since, &holidays, error) &&
        db.exec("SELECT id, NOT deleted, status, rulename, ruletype, begindate, enddate,"
                " weekday, schedule, revision FROM tpm_day_rule WHERE revision > $1",
                since, &rules, error) &&
        (!m_userTables ||
         db.exec("SELECT id, NOT deleted, username, role, passwordhash, revision FROM tpm_user"
                 " WHERE revision > $1",
                 {followed ? QString::number(have) : QStringLiteral("0")}, &users, error));
    QString ignored;
    // The transaction is ended either way; only the SELECTs decide the result, so an error in
    // COMMIT or ROLLBACK is dropped.
    db.exec(read ? "COMMIT" : "ROLLBACK", {}, nullptr, &ignored);
    if (!read)
        return false;
    changes.plans = plans.rows;
    changes.holidays = holidays.rows;
    changes.rules = rules.rows;
    takeRevisions(&changes.plans, &changes.revision);
    // The zones JSON sits just before the revision, so it is taken only after takeRevisions
    // removed that.
    for (QStringList& plan : changes.plans)
        changes.planZones << plan.takeLast();
    takeRevisions(&changes.holidays, &changes.revision);
    takeRevisions(&changes.rules, &changes.revision);
    // Until the server has a user, the local users stay as they are; then they are the server's.
    const auto live = [](const QStringList& row) { return row.value(1) == QLatin1String("t"); };
    if (followed || std::any_of(users.rows.cbegin(), users.rows.cend(), live)) {
        changes.users = users.rows;
        changes.usersFull = !followed;
        takeRevisions(&changes.users, &changes.revision);
    }
    const qsizetype count = changes.plans.size() + changes.holidays.size() + changes.rules.size() +
                            changes.users.size();
    if (count > 0 || changes.full) {
        if (!local.apply(changes, error))
            return false;
        if (count > 0)
            m_config.log(QStringLiteral("中心数据库的 %1 处改动已写入本地副本 (版本 %2)")
                             .arg(count)
                             .arg(changes.revision));
    }
    // With no changes this is the revision the copy already had, which contact reports.
    m_applied = changes.revision;
    return true;
}

// Upserts the player's row with its zone, the server's time of contact, m_applied and the report
// callback's state, or an empty report without a callback; nextStart goes as HH:mm:ss text cast to
// time.
bool CentralSync::contact(PgConnection& db, QString* error) {
    const PlayerReport r = m_config.report ? m_config.report() : PlayerReport{};
    return db.exec(
        "INSERT INTO tpm_player (name, zone, last_contact, applied_revision, playing, next_start,"
        " next_name, problem_count, problem_text) VALUES ($1, $2, now(), $3, $4, $5::time, $6,"
        " $7, $8) ON CONFLICT (name) DO UPDATE SET zone = EXCLUDED.zone, last_contact = now(),"
        " applied_revision = EXCLUDED.applied_revision, playing = EXCLUDED.playing,"
        " next_start = EXCLUDED.next_start, next_name = EXCLUDED.next_name,"
        " problem_count = EXCLUDED.problem_count, problem_text = EXCLUDED.problem_text",
        {m_config.player, m_config.zone, QString::number(m_applied), nullIfEmpty(r.playing),
         r.nextStart.isValid() ? r.nextStart.toString(QStringLiteral("HH:mm:ss")) : QString(),
         nullIfEmpty(r.nextName), QString::number(r.problems), nullIfEmpty(r.latestProblem)},
        nullptr, error);
}

// Stores as JSON text the sorted, distinct, non-empty zone names of players and live plans, or
// '[]' when there are none; whether anything was written is not used.
bool CentralSync::refreshZoneNames(PgConnection& db, LocalCopy& local, QString* error) {
    PgRows rows;
    if (!db.exec("SELECT coalesce(array_to_json(array(SELECT z FROM (SELECT zone AS z FROM"
                 " tpm_player UNION SELECT unnest(zones) FROM tpm_plan WHERE NOT deleted) s"
                 " WHERE z <> '' ORDER BY z))::text, '[]')",
                 {}, &rows, error))
        return false;
    bool written = false;
    return local.storeZoneNames(rows.value(0, 0), &written, error);
}

// m_userTables goes false first, so any failure leaves user and audit sync off while the schedule
// is still followed. When the user tables are not current and the schedule exists, it upgrades in
// one transaction under the advisory lock and checks again; with no schedule it returns success
// with user sync off.
bool CentralSync::prepareServer(PgConnection& db, QString* error) {
    m_userTables = false;
    bool current = false, exists = false;
    if (!CentralUserTablesExist(db, &current, error))
        return false;
    if (!current) {
        // As --central-init does: one transaction, under the lock that keeps two from racing.
        const bool ok = db.exec("BEGIN", {}, nullptr, error) &&
                        db.exec("SELECT pg_advisory_xact_lock(7311)", {}, nullptr, error) &&
                        CentralSchemaExists(db, &exists, error) &&
                        (!exists || UpgradeCentralSchema(db, error)) &&
                        db.exec("COMMIT", {}, nullptr, error);
        if (!ok) {
            QString ignored;
            db.exec("ROLLBACK", {}, nullptr, &ignored);
            return false;
        }
        if (!exists)
            return true; // no schedule either: the catch-up says so
        if (!CentralUserTablesExist(db, &current, error))
            return false;
    }
    m_userTables = current;
    return true;
}

// Needs at least one row, since the mark sent is the last row's id; the player name fills $1 of
// each insert. A failed ROLLBACK's error is dropped so *error keeps the first failure.
bool CentralSync::uploadBatch(PgConnection& db, const Trail& trail, const QList<QStringList>& rows,
                              QString* error) {
    bool ok = db.exec("BEGIN", {}, nullptr, error);
    for (int i = 0; ok && i < rows.size(); ++i)
        ok = db.exec(trail.insert, QStringList{m_config.player} + rows[i], nullptr, error);
    // In the same transaction: the server's mark never runs ahead of the rows it holds.
    ok = ok &&
         db.exec(trail.raiseMark, {m_config.player, m_config.zone, rows.last().first()}, nullptr,
                 error) &&
         db.exec("COMMIT", {}, nullptr, error);
    if (!ok) {
        QString ignored;
        db.exec("ROLLBACK", {}, nullptr, &ignored);
    }
    return ok;
}

// A negative *uploaded means the server's mark is unknown, as after a reconnect, so it is read
// first. Rows then go up in batches of kLogBatch until none are left: 450 new rows go as 200, 200
// and 50, then an empty read ends the loop; one log line gives the total.
bool CentralSync::upload(PgConnection& db, LocalCopy& local, const Trail& trail, qint64* uploaded,
                         QString* error) {
    if (*uploaded < 0) {
        PgRows mark;
        if (!db.exec(trail.readMark, {m_config.player}, &mark, error))
            return false;
        *uploaded = mark.value(0, 0).toLongLong(); // no row yet: 0
    }
    int sent = 0;
    while (!m_stop) { // a long backlog goes up in batches; stopping waits for one at most
        QList<QStringList> rows;
        if (!(local.*trail.rowsAfter)(*uploaded, kLogBatch, &rows, error))
            return false;
        if (rows.isEmpty())
            break;
        if (!uploadBatch(db, trail, rows, error))
            return false;
        // Only now, with the server's commit confirmed.
        *uploaded = rows.last().first().toLongLong();
        sent += int(rows.size());
    }
    if (sent > 0)
        m_config.log(QString::fromUtf8(trail.sent).arg(sent));
    return true;
}

// Without due, it uploads only when the mark is unknown or the local copy has rows past it. A
// success clears *lastFailure; a failure, including one from lastId, is logged only when its text
// differs from the last one.
void CentralSync::uploadDue(PgConnection& db, LocalCopy& local, const Trail& trail,
                            qint64* uploaded, bool due, QString* lastFailure) {
    QString error;
    qint64 last = 0;
    if (!due && (local.*trail.lastId)(&last, &error))
        due = *uploaded < 0 || last > *uploaded;
    if (due && upload(db, local, trail, uploaded, &error)) {
        lastFailure->clear();
    } else if (!error.isEmpty()) {
        if (error != *lastFailure)
            m_config.log(QString::fromUtf8(trail.failed) + error);
        *lastFailure = error;
    }
}

// The backoff before a reconnect doubles from 500 ms up to maxBackoffMs and resets on success;
// down and wasUnverified keep a repeated failure of the same kind from being logged again.
void CentralSync::run() {
    LocalCopy local(m_config.localPath, m_config.localKey, m_config.zone);
    PgConnection db;
    int backoff = 500;
    bool down = false, pending = false, logDue = false, wasUnverified = false;
    QElapsedTimer sinceContact, sinceFailure, sinceLogPoll;
    QString lastFailure, lastLogFailure, lastAuditFailure, lastContactFailure, lastPrepare;
    while (!m_stop) {
        QString error;
        if (!db.isOpen()) {
            // LISTEN runs on each new connection, since notifications reach only a session that
            // listens.
            const QByteArray listen = QByteArray("LISTEN ") + kCentralChannel;
            if (!db.open(m_config.connInfo, 5, &error) ||
                !db.exec(listen.constData(), {}, nullptr, &error)) {
                // A server that could not be verified is named as such, not as one that is down.
                const bool unverified = db.failure() == PgConnection::Failure::Tls;
                db.close();
                if (!down || unverified != wasUnverified)
                    m_config.log(unverified
                                     ? QStringLiteral("拒绝与中心数据库同步，继续按本地副本播放，"
                                                      "稍后重试: ") +
                                           error
                                     : QStringLiteral("中心数据库不可用，继续按本地副本播放: ") +
                                           error);
                wasUnverified = unverified;
                down = true;
                pause(backoff);
                backoff = std::min(backoff * 2, m_config.maxBackoffMs);
                continue;
            }
            m_config.log(down ? QStringLiteral("已重新连接中心数据库")
                              : QStringLiteral("已连接中心数据库 (区域 %1，播放端 %2)")
                                    .arg(m_config.zone, m_config.player));
            down = false;
            backoff = 500;
            // Notifications sent while disconnected never arrive, so each connect starts with a
            // pull.
            pending = true;
            m_uploaded = -1; // a commit lost with the connection may or may not have happened
            m_auditUploaded = -1;
            // Without the tables of users and audit, the schedule is still followed.
            if (QString prepareError; prepareServer(db, &prepareError))
                lastPrepare.clear();
            else if (prepareError != lastPrepare)
                m_config.log(QStringLiteral("中心数据库没有用户和审计记录的表，也无法添加: ") +
                             (lastPrepare = prepareError));
        }
        // The failure timer stays invalid while pulls succeed, so only a failed pull is retried on
        // time.
        if (pending || (sinceFailure.isValid() && sinceFailure.elapsed() > kRetryAfterFailureMs)) {
            pending = false;
            sinceFailure.invalidate();
            if (pull(db, local, &error)) {
                lastFailure.clear();
                sinceContact.invalidate(); // the new revision is reported at once
                logDue = true;
            } else {
                if (error != lastFailure) // a repeat of the same failure is not logged again
                    m_config.log(QStringLiteral("同步中心数据库失败: ") + error);
                lastFailure = error;
                sinceFailure.start();
            }
        }
        // The timer restarts even after a failed report, so it is not retried sooner than
        // kContactEveryMs.
        if (db.isOpen() && (!sinceContact.isValid() || sinceContact.elapsed() > kContactEveryMs)) {
            // A failure is tried again at the next contact; only a new one is logged.
            QString contactError;
            if (contact(db, &contactError) && refreshZoneNames(db, local, &contactError))
                lastContactFailure.clear();
            else if (contactError != lastContactFailure)
                m_config.log(QStringLiteral("向中心数据库报告状态失败: ") +
                             (lastContactFailure = contactError));
            sinceContact.start();
        }
        if (db.isOpen() &&
            (logDue || !sinceLogPoll.isValid() || sinceLogPoll.elapsed() > kLogPollMs)) {
            sinceLogPoll.start();
            // After a pull, logDue uploads without first asking the local copy for its last id.
            uploadDue(db, local, kRunLog, &m_uploaded, logDue, &lastLogFailure);
            if (m_userTables)
                uploadDue(db, local, kAuditTrail, &m_auditUploaded, logDue, &lastAuditFailure);
            logDue = false; // after a failure, the next poll tries again
        }
        if (!db.isOpen())
            continue;
        // This wait paces the whole loop; a negative socket skips it, and a poll error goes
        // straight to the next pass.
        pollfd fd{PQsocket(db.handle()), POLLIN, 0};
        if (fd.fd >= 0 && ::poll(&fd, 1, 250) < 0)
            continue;
        // PQconsumeInput reads what arrived into libpq's buffer for PQnotifies; failing that, or
        // with the connection no longer OK, it is closed and the next pass reconnects at once,
        // without backoff.
        if (!PQconsumeInput(db.handle()) || PQstatus(db.handle()) != CONNECTION_OK) {
            m_config.log(QStringLiteral("与中心数据库的连接已断开，继续按本地副本播放: ") +
                         db.lastError());
            db.close();
            down = true;
            continue;
        }
        // Each notification only sets pending, whatever revision it carries; pull starts from the
        // local copy's revision, so several notifications lead to one pull.
        while (PGnotify* note = PQnotifies(db.handle())) {
            pending = true;
            PQfreemem(note);
        }
    }
}
