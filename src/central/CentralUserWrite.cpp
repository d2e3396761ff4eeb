/*
 * Applies one change to the campus users in tpm_user and checks the user rules against the
 * server's rows. WriteUserChange first takes a transaction-scoped advisory lock. It sends adds
 * straight to add; for every other change it looks up the target's live row and passes that row's
 * current role to modify or remove. The helpers compare roles against kAdmin. They report a broken
 * rule through `refusal` and write nothing, and they put each changed row's id and revision in
 * `rows`.
 */
#include "central/CentralUserWrite.h"

#include "central/PgConnection.h"
#include "core/model/CentralSchedule.h"
#include "core/model/UserEditing.h"

namespace {

const QString kAdmin = RoleText(Role::Admin);

// Whether the server has the user as a live row, and its role.
bool liveUser(PgConnection& db, const QString& id, bool* live, QString* role, QString* error) {
    PgRows rows;
    if (!db.exec("SELECT role FROM tpm_user WHERE id = $1 AND NOT deleted", {id}, &rows, error))
        return false;
    *live = !rows.rows.isEmpty();
    *role = rows.value(0, 0);
    return true;
}

// Whether a live 管理 other than `id` is there.
bool otherAdmin(PgConnection& db, const QString& id, bool* found, QString* error) {
    PgRows rows;
    if (!db.exec("SELECT EXISTS (SELECT 1 FROM tpm_user WHERE role = $1 AND id <> $2"
                 " AND NOT deleted)",
                 {kAdmin, id}, &rows, error))
        return false;
    *found = rows.value(0, 0) == QLatin1String("t");
    return true;
}

bool add(PgConnection& db, const ScheduleChange& c, PgRows* rows, QString* refusal,
         QString* error) {
    // An add that names no role creates a viewer.
    const QString role = RoleText(c.user.role.value_or(Role::Viewer));
    PgRows found;
    // One query answers two questions: whether a live user has the name, and whether any live user
    // exists at all.
    if (!db.exec("SELECT EXISTS (SELECT 1 FROM tpm_user WHERE username = $1 AND NOT deleted),"
                 " EXISTS (SELECT 1 FROM tpm_user WHERE NOT deleted)",
                 {c.user.name}, &found, error))
        return false;
    if (found.value(0, 0) == QLatin1String("t")) {
        *refusal = UserTakenText(c.user.name);
        return true;
    }
    // With no live user, only an admin may be added first; a first viewer, for example, is
    // refused.
    if (found.value(0, 1) != QLatin1String("t") && role != kAdmin) {
        *refusal = kLastAdminKept;
        return true;
    }
    return db.exec("INSERT INTO tpm_user (username, role, passwordhash) VALUES ($1, $2, $3)"
                   " RETURNING id, revision",
                   {c.user.name, role, QString::fromLatin1(c.user.passwordHash)}, rows, error);
}

bool modify(PgConnection& db, const ScheduleChange& c, const QString& current, PgRows* rows,
            QString* refusal, QString* error) {
    const QString id = QString::number(c.id);
    if (c.user.role) {
        const QString role = RoleText(*c.user.role);
        bool other = true;
        // `other` starts true, so the check for another admin runs only when an admin is being
        // given a different role.
        if (current == kAdmin && role != kAdmin && !otherAdmin(db, id, &other, error))
            return false;
        if (!other) {
            *refusal = kLastAdminKept;
            return true;
        }
        // IS DISTINCT FROM makes a role equal to the current one match no row, so no row comes
        // back for it.
        if (!db.exec("UPDATE tpm_user SET role = $2 WHERE id = $1 AND role IS DISTINCT FROM $2"
                     " RETURNING id, revision",
                     {id, role}, rows, error))
            return false;
    }
    // An empty hash keeps the password, so a change of role alone ends here.
    if (c.user.passwordHash.isEmpty())
        return true;
    PgRows changed;
    if (!db.exec("UPDATE tpm_user SET passwordhash = $2 WHERE id = $1 RETURNING id, revision",
                 {id, QString::fromLatin1(c.user.passwordHash)}, &changed, error))
        return false;
    // These rows are appended after any role row, so changing both the role and the password
    // returns the same id twice.
    rows->rows += changed.rows;
    return true;
}

bool remove(PgConnection& db, const ScheduleChange& c, const QString& current, PgRows* rows,
            QString* refusal, QString* error) {
    const QString id = QString::number(c.id);
    bool other = true;
    // Only the removal of an admin needs another live admin; other users are removed without this
    // check.
    if (current == kAdmin && !otherAdmin(db, id, &other, error))
        return false;
    if (!other) {
        *refusal = kLastAdminKept;
        return true;
    }
    return db.exec("UPDATE tpm_user SET deleted = true WHERE id = $1 RETURNING id, revision", {id},
                   rows, error);
}

} // namespace

bool WriteUserChange(PgConnection& db, const ScheduleChange& change, PgRows* rows, QString* refusal,
                     QString* error) {
    rows->rows.clear();
    refusal->clear();
    // Held to the commit: the rules read rows no other writer of users is changing.
    if (!db.exec("SELECT pg_advisory_xact_lock(7312)", {}, nullptr, error))
        return false;
    // An add has no existing row, so it skips the live-user lookup.
    if (change.action == ScheduleAction::Add)
        return add(db, change, rows, refusal, error);
    bool live = false;
    QString current;
    if (!liveUser(db, QString::number(change.id), &live, &current, error))
        return false;
    // An unknown or deleted id is refused, not treated as a server failure.
    if (!live) {
        *refusal = kUserMissing;
        return true;
    }
    switch (change.action) {
    case ScheduleAction::Modify:
        return modify(db, change, current, rows, refusal, error);
    case ScheduleAction::Delete:
        return remove(db, change, current, rows, refusal, error);
    default:
        *refusal = CentralRefusedText(); // no other change of the users is made
        return true;
    }
}
