#include "core/storage/WriteBatch.h"

#include "core/storage/Database.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace {

struct BatchState {
    int depth = 0;
    bool inTransaction = false;
    std::vector<std::pair<const void*, std::function<void()>>> reloads;
};

// This thread's batches, by database; an entry lives while its batch is open.
std::unordered_map<const Database*, BatchState>& states() {
    thread_local std::unordered_map<const Database*, BatchState> s;
    return s;
}

} // namespace

WriteBatch::WriteBatch(Database& db) : m_db(db) {
    BatchState& s = states()[&db];
    if (s.depth++ == 0) {
        // When the database cannot be reached now, each statement reports that by itself.
        s.inTransaction = db.execute(QStringLiteral("BEGIN")).ok();
    }
}

WriteBatch::~WriteBatch() {
    BatchState& s = states()[&m_db];
    if (--s.depth > 0)
        return;
    // Taken out first: telling a failed commit, or a reload, may open a box whose nested loop
    // runs further ticks and batches.
    const bool inTransaction = s.inTransaction;
    auto reloads = std::exchange(s.reloads, {});
    states().erase(&m_db);
    // A statement that failed on a full disk may have rolled the transaction back by itself;
    // that failure has been told, and a COMMIT would only add "no transaction is active" to it.
    if (inTransaction && m_db.transactionOpen()) {
        const DbResult committed = m_db.execute(QStringLiteral("COMMIT"));
        if (!committed) {
            m_db.execute(QStringLiteral("ROLLBACK"));
            emit m_db.batchFailed(committed); // the writes of this tick did not reach the file
        }
    }
    for (auto& entry : reloads)
        entry.second();
}

bool WriteBatch::Active(const Database& db) {
    const auto it = states().find(&db);
    return it != states().end() && it->second.depth > 0;
}

void WriteBatch::Reload(const Database& db, const void* key, std::function<void()> reload) {
    const auto it = states().find(&db);
    if (it == states().end() || it->second.depth == 0) {
        reload();
        return;
    }
    for (const auto& entry : it->second.reloads) {
        if (entry.first == key)
            return;
    }
    it->second.reloads.emplace_back(key, std::move(reload));
}
