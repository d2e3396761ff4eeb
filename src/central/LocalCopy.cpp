/*
 * Keeps a player's encrypted SQLite file in step with the central schedule and reads its log and
 * audit rows back out. The connection is opened lazily by the first call that needs it and kept
 * until destruction, and every public method opens it first. apply writes plans, holidays, rules,
 * users and the zone and revision markers in one immediate transaction, so appliedRevision never
 * reports a revision whose rows are missing. tb_Central holds named markers (Zone, Revision,
 * Users, ZoneNames) that the other readers query. The log and audit readers page rows by id
 * through lastId and rowsAfter.
 */
#include "central/LocalCopy.h"

#include "core/storage/AccessSchema.h"

#include <QFile>

#include <sqlcipher/sqlite3.h>

namespace {

// Which zone's copy the file holds and up to which revision.
const char* const kStateTable =
    "CREATE TABLE IF NOT EXISTS tb_Central (Name TEXT PRIMARY KEY, Value TEXT)";

// Each local plan's zones (PlanZonesText): written with the plans, in their transaction.
const char* const kPlanZoneTable =
    "CREATE TABLE IF NOT EXISTS tb_PlanZone (PlanID INTEGER PRIMARY KEY, Zones TEXT)";

} // namespace

// Opens nothing: the file is first opened by whichever method needs it.
LocalCopy::LocalCopy(QString path, QByteArray key, QString zone)
    : m_path(std::move(path)), m_key(std::move(key)), m_zone(std::move(zone)) {}

LocalCopy::~LocalCopy() {
    // m_db is null when open never succeeded, because open clears it on failure.
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool LocalCopy::open(QString* error) {
    // Already open: later calls reuse the one connection.
    if (m_db)
        return true;
    // Never created here: the engine made the file (and its calendar tables) before.
    int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, SQLITE_OPEN_READWRITE,
                             nullptr);
    // The key is set before anything reads the file; SQLCipher cannot read the pages without it.
    if (rc == SQLITE_OK)
        rc = sqlite3_key(m_db, m_key.constData(), int(m_key.size()));
    if (rc == SQLITE_OK) {
        // Waits up to 5 seconds for a lock held by the engine's own connection instead of failing
        // at once with SQLITE_BUSY.
        sqlite3_busy_timeout(m_db, 5000);
        rc = sqlite3_exec(m_db, kStateTable, nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        return true;
    *error = QStringLiteral("本地数据库无法打开: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
    // The handle is closed and cleared even when sqlite3_open_v2 failed, since SQLite may still
    // have allocated one, and the message is read before that; a later call then starts again from
    // scratch.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    return false;
}

bool LocalCopy::run(const char* sql, const QStringList& params, QString* error) {
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
    // Placeholders are numbered from 1, so params[0] binds to the first ?; more params than
    // placeholders ends the loop with the bind's error.
    for (int i = 0; rc == SQLITE_OK && i < params.size(); ++i) {
        const QByteArray text = params[i].toUtf8();
        // A null QString binds SQL NULL while an empty one binds ''; SQLITE_TRANSIENT makes SQLite
        // copy the text, because `text` goes away at the end of each pass.
        rc = params[i].isNull() ? sqlite3_bind_null(st, i + 1)
                                : sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()),
                                                    SQLITE_TRANSIENT);
    }
    if (rc == SQLITE_OK) {
        // Stepped once: a first SQLITE_ROW is taken as success and any further rows are not read.
        rc = sqlite3_step(st);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK)
        *error = QStringLiteral("写入本地数据库失败: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
    // Finalizes even when prepare failed and st is still null.
    sqlite3_finalize(st);
    return rc == SQLITE_OK;
}

bool LocalCopy::appliedRevision(qint64* revision, QString* error) {
    *revision = 0;
    if (!open(error))
        return false;
    sqlite3_stmt* st = nullptr;
    // Scalar subqueries always give exactly one row, with NULL for a missing marker, so a fresh
    // file yields revision 0 rather than SQLITE_DONE.
    int rc = sqlite3_prepare_v2(m_db,
                                "SELECT (SELECT Value FROM tb_Central WHERE Name = 'Zone'),"
                                " (SELECT Value FROM tb_Central WHERE Name = 'Revision')",
                                -1, &st, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        const auto* zone = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        // A copy written for another zone reports 0, the same as no copy.
        if (zone && QString::fromUtf8(zone) == m_zone)
            *revision = sqlite3_column_int64(st, 1);
        rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK)
        *error = QStringLiteral("读取本地数据库失败: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(st);
    return rc == SQLITE_OK;
}

bool LocalCopy::apply(const CentralChanges& changes, QString* error) {
    if (!open(error))
        return false;
    // IMMEDIATE takes the write lock at the start, so a busy engine is waited out by the busy
    // timeout before any row changes, not midway through.
    if (!run("BEGIN IMMEDIATE", {}, error))
        return false;
    // Column 1 of each row is the live flag; only "t" counts as live.
    const auto live = [](const QStringList& row) { return row.value(1) == QLatin1String("t"); };
    // Created inside the transaction, so a copy made before tb_PlanZone existed gains it on its
    // first apply.
    bool ok = run(kPlanZoneTable, {}, error);
    // A full change empties all four tables first, so rows the server no longer sends do not
    // survive.
    if (ok && changes.full) {
        ok = run("DELETE FROM tb_Plan", {}, error) && run("DELETE FROM tb_Holiday", {}, error) &&
             run("DELETE FROM tb_DayRule", {}, error) && run("DELETE FROM tb_PlanZone", {}, error);
    }
    for (int i = 0; ok && i < changes.plans.size(); ++i) {
        const QStringList& p = changes.plans[i];
        // The stored row skips the flag: the id, then p[2] onward. A plan row of 12 entries gives
        // the 11 bound values; a holiday row needs 6 entries and a rule row 9.
        ok = live(p) ? run("INSERT OR REPLACE INTO tb_Plan (ID, PlanType, Status, PlanName,"
                           " PlayDate, BeginTime, EndTime, MusicUrl, LimitBeginDate,"
                           " LimitEndDate, Schedule) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
                           QStringList{p[0]} + p.mid(2), error) &&
                           run("INSERT OR REPLACE INTO tb_PlanZone (PlanID, Zones) VALUES (?, ?)",
                               {p[0], changes.planZones.value(i)}, error)
                     : run("DELETE FROM tb_Plan WHERE ID = ?", {p[0]}, error) &&
                           run("DELETE FROM tb_PlanZone WHERE PlanID = ?", {p[0]}, error);
    }
    for (int i = 0; ok && i < changes.holidays.size(); ++i) {
        const QStringList& h = changes.holidays[i];
        ok = live(h) ? run("INSERT OR REPLACE INTO tb_Holiday (ID, Status, HolidayName,"
                           " BeginDate, EndDate) VALUES (?,?,?,?,?)",
                           QStringList{h[0]} + h.mid(2), error)
                     : run("DELETE FROM tb_Holiday WHERE ID = ?", {h[0]}, error);
    }
    for (int i = 0; ok && i < changes.rules.size(); ++i) {
        const QStringList& r = changes.rules[i];
        ok = live(r) ? run("INSERT OR REPLACE INTO tb_DayRule (ID, Status, RuleName, RuleType,"
                           " BeginDate, EndDate, Weekday, Schedule) VALUES (?,?,?,?,?,?,?,?)",
                           QStringList{r[0]} + r.mid(2), error)
                     : run("DELETE FROM tb_DayRule WHERE ID = ?", {r[0]}, error);
    }
    // The zone and revision are written last in the same transaction, so a failure anywhere keeps
    // the earlier revision and the same changes can be applied again.
    ok = ok && applyUsers(changes, error) &&
         run("INSERT OR REPLACE INTO tb_Central (Name, Value) VALUES ('Zone', ?)", {m_zone},
             error) &&
         run("INSERT OR REPLACE INTO tb_Central (Name, Value) VALUES ('Revision', ?)",
             {QString::number(changes.revision)}, error);
    if (ok && run("COMMIT", {}, error))
        return true;
    QString ignored;
    run("ROLLBACK", {}, &ignored); // the failure that counts is in *error already
    return false;
}

bool LocalCopy::applyUsers(const CentralChanges& changes, QString* error) {
    // With neither a full copy nor any user rows, tb_User is not touched at all.
    if (!changes.usersFull && changes.users.isEmpty())
        return true;
    // The statement from UserTableStatement runs before any tb_User statement.
    bool ok = run(UserTableStatement(), {}, error);
    // The Users marker is set only by a full copy; usersFollowed tests only whether it exists, and
    // nothing here removes it.
    if (ok && changes.usersFull)
        ok = run("DELETE FROM tb_User", {}, error) &&
             run("INSERT OR REPLACE INTO tb_Central (Name, Value) VALUES ('Users', 'followed')", {},
                 error);
    for (int i = 0; ok && i < changes.users.size(); ++i) {
        const QStringList& u = changes.users[i];
        // REPLACE also drops a local row that has the name under another id: the campus's wins.
        ok = u.value(1) == QLatin1String("t")
                 ? run("INSERT OR REPLACE INTO tb_User (ID, UserName, Role, PasswordHash)"
                       " VALUES (?,?,?,?)",
                       QStringList{u[0]} + u.mid(2), error)
                 : run("DELETE FROM tb_User WHERE ID = ?", {u[0]}, error);
    }
    return ok;
}

bool LocalCopy::usersFollowed(bool* followed, QString* error) {
    *followed = false;
    if (!open(error))
        return false;
    sqlite3_stmt* st = nullptr;
    int rc =
        sqlite3_prepare_v2(m_db, "SELECT 1 FROM tb_Central WHERE Name = 'Users'", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(st);
        *followed = rc == SQLITE_ROW;
        if (rc == SQLITE_ROW || rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    // readFailed always returns false after filling *error, so this is true only when the read
    // worked.
    return rc == SQLITE_OK || readFailed(error);
}

bool LocalCopy::holdsPlanZones(bool* holds, QString* error) {
    *holds = false;
    if (!open(error))
        return false;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db,
                                "SELECT 1 FROM sqlite_master WHERE type = 'table'"
                                " AND name = 'tb_PlanZone'",
                                -1, &st, nullptr);
    // Checks the schema, not the rows: an empty tb_PlanZone still counts.
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
        *holds = true;
    sqlite3_finalize(st);
    return rc == SQLITE_ROW || rc == SQLITE_DONE || readFailed(error);
}

bool LocalCopy::storeZoneNames(const QString& names, bool* written, QString* error) {
    *written = false;
    if (!open(error))
        return false;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, "SELECT Value FROM tb_Central WHERE Name = 'ZoneNames'", -1,
                                &st, nullptr);
    QString kept;
    bool found = false;
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        found = true;
        kept = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    // Both SQLITE_ROW and SQLITE_DONE (no row stored yet) mean the read worked; anything else is
    // reported.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return readFailed(error);
    // An unchanged list is not written: a commit would make the engine reload for nothing.
    if (found && kept == names)
        return true;
    // Written on its own, outside apply's transaction, so it commits at once.
    if (!run("INSERT OR REPLACE INTO tb_Central (Name, Value) VALUES ('ZoneNames', ?)", {names},
             error))
        return false;
    *written = true;
    return true;
}

bool LocalCopy::readFailed(QString* error) const {
    *error = QStringLiteral("读取本地数据库失败: ") + QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}

bool LocalCopy::lastId(const char* sql, qint64* id, QString* error) {
    *id = 0;
    if (!open(error))
        return false;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        *id = sqlite3_column_int64(st, 0);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc == SQLITE_OK || readFailed(error);
}

bool LocalCopy::rowsAfter(const char* sql, qint64 after, int limit, QList<QStringList>* rows,
                          QString* error) {
    rows->clear();
    if (!open(error))
        return false;
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
    // ?1 takes the id bound and ?2 the row limit, as in the queries the callers below pass.
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int64(st, 1, after);
    if (rc == SQLITE_OK)
        rc = sqlite3_bind_int(st, 2, limit);
    // For example, after 100 and limit 50 give at most 50 rows with ids above 100; a caller pages
    // on by passing the last id it read.
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            // A NULL column becomes a null QString.
            row << (text ? QString::fromUtf8(text) : QString());
        }
        rows->append(row);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    // Only SQLITE_DONE means every row was read; an error midway reports failure, leaving the rows
    // read so far in *rows.
    return rc == SQLITE_DONE || readFailed(error);
}

bool LocalCopy::lastLogId(qint64* id, QString* error) {
    return lastId("SELECT max(ID) FROM tb_Log", id, error);
}

bool LocalCopy::logRowsAfter(qint64 after, int limit, QList<QStringList>* rows, QString* error) {
    return rowsAfter("SELECT ID, CreateTime, PlanType, Status, PlanName, PlayDate,"
                     " BeginTime, EndTime, MusicUrl, LimitBeginDate, LimitEndDate"
                     " FROM tb_Log WHERE ID > ? ORDER BY ID LIMIT ?",
                     after, limit, rows, error);
}

bool LocalCopy::auditPresent(bool* present, QString* error) {
    qint64 found = 0;
    // Counts tb_Audit in the schema, so a file without the table reads as absent instead of
    // failing on prepare.
    const bool ok = lastId("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND"
                           " name = 'tb_Audit'",
                           &found, error);
    *present = found > 0;
    return ok;
}

bool LocalCopy::lastAuditId(qint64* id, QString* error) {
    *id = 0;
    bool present = false;
    if (!auditPresent(&present, error))
        return false;
    // With no tb_Audit this succeeds with *id left at 0.
    return !present || lastId("SELECT max(ID) FROM tb_Audit", id, error);
}

bool LocalCopy::auditRowsAfter(qint64 after, int limit, QList<QStringList>* rows, QString* error) {
    rows->clear();
    bool present = false;
    if (!auditPresent(&present, error))
        return false;
    // With no tb_Audit this succeeds with no rows.
    return !present ||
           rowsAfter("SELECT ID, Time, UserName, Address, Action, Before, After FROM tb_Audit"
                     " WHERE ID > ? ORDER BY ID LIMIT ?",
                     after, limit, rows, error);
}
