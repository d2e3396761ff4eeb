#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct sqlite3;

// Rows of the central schedule newer than what the local copy holds, as the server gave them.
struct CentralChanges {
    // Replace the local plans, holidays and rules with these (a first copy, another zone).
    bool full = false;
    // The revision the copy holds once these are applied.
    qint64 revision = 0;
    // id, whether the row is live for this zone ("t"/"f"), then the stored texts in the local
    // column order (plans: kPlanColumns but the ID, then Schedule).
    QList<QStringList> plans, holidays, rules;
    // The campus's users: id, whether the row is live, then UserName, Role, PasswordHash.
    QList<QStringList> users;
    // Replace the local users with `users` (the first time the server has any): from then on
    // the local users follow the server's.
    bool usersFull = false;
    // The zones of each of `plans`, in the same order: their text (PlanZonesText).
    QStringList planZones;
};

// The player's own connection to its local Data.dll, used from the sync thread only. A commit
// through it moves PRAGMA data_version for the engine's connection, which then reloads.
// Central rows keep their central ids locally.
class LocalCopy {
public:
    LocalCopy(QString path, QByteArray key, QString zone);
    ~LocalCopy();
    LocalCopy(const LocalCopy&) = delete;
    LocalCopy& operator=(const LocalCopy&) = delete;

    // The revision the local copy holds for this zone; 0 when it holds none (or another zone's).
    bool appliedRevision(qint64* revision, QString* error);
    // Applies the changes and the new revision in one local transaction: all or nothing.
    bool apply(const CentralChanges& changes, QString* error);
    // Whether the local users follow the server's (a full copy of them has been applied).
    bool usersFollowed(bool* followed, QString* error);
    // Whether the copy keeps its plans' zones (tb_PlanZone); a copy made before it did is
    // taken again in full.
    bool holdsPlanZones(bool* holds, QString* error);
    // Keeps the campus's zone names (PlanZonesText of them) in tb_Central, written only when
    // they differ from the names kept; *written tells whether they did.
    bool storeZoneNames(const QString& names, bool* written, QString* error);
    // The highest tb_Log row id (0 when the log is empty): one step down the primary key.
    bool lastLogId(qint64* id, QString* error);
    // Up to `limit` tb_Log rows with ids above `after`, by id: the id, then the stored texts in
    // the table's column order.
    bool logRowsAfter(qint64 after, int limit, QList<QStringList>* rows, QString* error);
    // The same for the audit trail (tb_Audit; 0 and none before its first row).
    bool lastAuditId(qint64* id, QString* error);
    bool auditRowsAfter(qint64 after, int limit, QList<QStringList>* rows, QString* error);

private:
    bool applyUsers(const CentralChanges& changes, QString* error);
    bool lastId(const char* sql, qint64* id, QString* error);
    bool rowsAfter(const char* sql, qint64 after, int limit, QList<QStringList>* rows,
                   QString* error);
    bool auditPresent(bool* present, QString* error);
    bool open(QString* error);
    bool run(const char* sql, const QStringList& params, QString* error);
    bool readFailed(QString* error) const;

    QString m_path;
    QByteArray m_key;
    QString m_zone;
    sqlite3* m_db = nullptr;
};
