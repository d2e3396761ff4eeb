#pragma once

#include <functional>

class Database;

// Groups the database writes of one timer tick into one transaction, and runs each list reload
// asked for meanwhile once, after the commit. Plans due together (thousands in one second)
// then cost one disk sync and one reload per list instead of one each per plan.
//
// Scopes nest (a box opened inside a tick runs further ticks); the outermost one commits. A
// commit that fails is rolled back and told through Database::batchFailed.
// Each thread has its own batch for each database, as it has its own connection: a batch
// holds the statements and reloads of the thread that opened it only.
class WriteBatch {
public:
    explicit WriteBatch(Database& db);
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    static bool Active(const Database& db);
    // Runs `reload` now when no batch of the database is open; otherwise once when the
    // outermost batch ends, however often it is asked for under the same key (the first
    // request's place counts).
    static void Reload(const Database& db, const void* key, std::function<void()> reload);

private:
    Database& m_db;
};
