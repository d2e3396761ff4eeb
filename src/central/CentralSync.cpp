#include "central/CentralSync.h"

#include "central/CentralSchema.h"
#include "central/LocalCopy.h"
#include "central/PgConnection.h"

#include <QElapsedTimer>

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr int kContactEveryMs = 30000;
constexpr int kRetryAfterFailureMs = 5000;

// Takes the revision off the end of each row; the highest seen raises *revision.
void takeRevisions(QList<QStringList>* rows, qint64* revision) {
    for (QStringList& row : *rows)
        *revision = std::max(*revision, row.takeLast().toLongLong());
}

} // namespace

CentralSync::CentralSync(CentralPlayerConfig config) : m_config(std::move(config)) {}

CentralSync::~CentralSync() {
    stop();
}

void CentralSync::start() {
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void CentralSync::stop() {
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CentralSync::pause(int ms) const {
    QElapsedTimer waited;
    waited.start();
    while (!m_stop && waited.elapsed() < ms)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool CentralSync::pull(PgConnection& db, LocalCopy& local, QString* error) {
    qint64 have = 0;
    if (!local.appliedRevision(&have, error))
        return false;
    CentralChanges changes;
    changes.full = have == 0;
    changes.revision = have;
    const QStringList params{m_config.zone, QString::number(have)};
    const QStringList since{QString::number(have)};
    PgRows plans, holidays, rules;
    // One snapshot for the three lists.
    const bool read =
        db.exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, nullptr, error) &&
        db.exec("SELECT id, NOT deleted AND (zones IS NULL OR $1 = ANY (zones)), plantype,"
                " status, planname, playdate, begintime, endtime, musicurl, limitbegindate,"
                " limitenddate, schedule, revision FROM tpm_plan WHERE revision > $2",
                params, &plans, error) &&
        db.exec("SELECT id, NOT deleted, status, holidayname, begindate, enddate, revision"
                " FROM tpm_holiday WHERE revision > $1",
                since, &holidays, error) &&
        db.exec("SELECT id, NOT deleted, status, rulename, ruletype, begindate, enddate,"
                " weekday, schedule, revision FROM tpm_day_rule WHERE revision > $1",
                since, &rules, error);
    QString ignored;
    db.exec(read ? "COMMIT" : "ROLLBACK", {}, nullptr, &ignored);
    if (!read)
        return false;
    changes.plans = plans.rows;
    changes.holidays = holidays.rows;
    changes.rules = rules.rows;
    takeRevisions(&changes.plans, &changes.revision);
    takeRevisions(&changes.holidays, &changes.revision);
    takeRevisions(&changes.rules, &changes.revision);
    const qsizetype count = changes.plans.size() + changes.holidays.size() + changes.rules.size();
    if (count > 0 || changes.full) {
        if (!local.apply(changes, error))
            return false;
        if (count > 0)
            m_config.log(QStringLiteral("中心数据库的 %1 处改动已写入本地副本 (版本 %2)")
                             .arg(count)
                             .arg(changes.revision));
    }
    m_applied = changes.revision;
    return true;
}

bool CentralSync::contact(PgConnection& db, QString* error) {
    return db.exec("INSERT INTO tpm_player (name, zone, last_contact, applied_revision)"
                   " VALUES ($1, $2, now(), $3) ON CONFLICT (name) DO UPDATE SET"
                   " zone = EXCLUDED.zone, last_contact = now(),"
                   " applied_revision = EXCLUDED.applied_revision",
                   {m_config.player, m_config.zone, QString::number(m_applied)}, nullptr, error);
}

void CentralSync::run() {
    LocalCopy local(m_config.localPath, m_config.localKey, m_config.zone);
    PgConnection db;
    int backoff = 500;
    bool down = false, pending = false;
    QElapsedTimer sinceContact, sinceFailure;
    QString lastFailure;
    while (!m_stop) {
        QString error;
        if (!db.isOpen()) {
            const QByteArray listen = QByteArray("LISTEN ") + kCentralChannel;
            if (!db.open(m_config.connInfo, 5, &error) ||
                !db.exec(listen.constData(), {}, nullptr, &error)) {
                db.close();
                if (!down)
                    m_config.log(QStringLiteral("中心数据库不可用，继续按本地副本播放: ") + error);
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
            pending = true;
        }
        if (pending || (sinceFailure.isValid() && sinceFailure.elapsed() > kRetryAfterFailureMs)) {
            pending = false;
            sinceFailure.invalidate();
            if (pull(db, local, &error)) {
                lastFailure.clear();
                sinceContact.invalidate(); // the new revision is reported at once
            } else {
                if (error != lastFailure) // a repeat of the same failure is not logged again
                    m_config.log(QStringLiteral("同步中心数据库失败: ") + error);
                lastFailure = error;
                sinceFailure.start();
            }
        }
        if (db.isOpen() && (!sinceContact.isValid() || sinceContact.elapsed() > kContactEveryMs)) {
            if (contact(db, &error))
                sinceContact.start();
        }
        if (!db.isOpen())
            continue;
        pollfd fd{PQsocket(db.handle()), POLLIN, 0};
        if (fd.fd >= 0 && ::poll(&fd, 1, 250) < 0)
            continue;
        if (!PQconsumeInput(db.handle()) || PQstatus(db.handle()) != CONNECTION_OK) {
            m_config.log(QStringLiteral("与中心数据库的连接已断开，继续按本地副本播放: ") +
                         db.lastError());
            db.close();
            down = true;
            continue;
        }
        while (PGnotify* note = PQnotifies(db.handle())) {
            pending = true;
            PQfreemem(note);
        }
    }
}
