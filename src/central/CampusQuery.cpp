/*
 * Reads every player row of the central server's tpm_player table, ordered by zone then name, into
 * CampusPlayer records with their last reported state. The second overload only opens a connection
 * from connInfo and hands it to the first.
 */
#include "central/CampusQuery.h"

#include "central/PgConnection.h"

bool ReadCampus(PgConnection& db, QList<CampusPlayer>* players, QString* error) {
    players->clear();
    PgRows rows;
    // Contact time comes back as epoch seconds, and silentFor is the server's own count of seconds
    // since that contact: 90 for a player heard from 90 seconds ago, or -1 when it never made
    // contact.
    if (!db.exec("SELECT zone, name, extract(epoch FROM last_contact)::bigint,"
                 " coalesce(extract(epoch FROM now() - last_contact)::bigint, -1), playing,"
                 " to_char(next_start, 'HH24:MI:SS'), next_name, problem_count, problem_text"
                 " FROM tpm_player ORDER BY zone, name",
                 {}, &rows, error))
        return false;
    for (const QStringList& r : rows.rows) {
        CampusPlayer p;
        p.zone = r[0];
        p.name = r[1];
        if (!r[2].isNull())
            p.lastContact = QDateTime::fromSecsSinceEpoch(r[2].toLongLong());
        p.silentFor = r[3].toLongLong();
        p.report.playing = r[4];
        p.report.nextStart = QTime::fromString(r[5], QStringLiteral("HH:mm:ss"));
        p.report.nextName = r[6];
        p.report.problems = r[7].toInt();
        p.report.latestProblem = r[8];
        players->append(p);
    }
    return true;
}

bool ReadCampus(const QString& connInfo, QList<CampusPlayer>* players, QString* error) {
    PgConnection db;
    return db.open(connInfo, 5, error) && ReadCampus(db, players, error);
}
