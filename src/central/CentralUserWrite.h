#pragma once

#include <QString>

class PgConnection;
struct PgRows;
struct ScheduleChange;

// Makes a change of the users (ScheduleTable::Users) on the server, inside the caller's
// transaction, with the rules the local users have checked on the server's rows: a name taken
// by a live user refuses an add; a role taken from, or a delete of, the last live 管理 is
// refused; a user the server does not have (or has deleted) cannot be changed; and the first
// user of a server with none must be a 管理, since every player's users follow the server's
// once it has any. One writer of users at a time, so two players cannot each remove one of the
// last two 管理. `rows` gets the changed rows' (id, revision); a refusal sets `refusal` to the
// text to show and returns true with nothing written. False: the server failed (`error`).
bool WriteUserChange(PgConnection& db, const ScheduleChange& change, PgRows* rows, QString* refusal,
                     QString* error);
