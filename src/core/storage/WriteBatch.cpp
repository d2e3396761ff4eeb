#include "core/storage/WriteBatch.h"

#include "core/messages/Prompter.h"
#include "core/storage/SqliteHelper.h"

#include <utility>
#include <vector>

namespace {

struct BatchState {
    int depth = 0;
    bool inTransaction = false;
    std::vector<std::pair<const void*, std::function<void()>>> reloads;
};

BatchState& state() {
    thread_local BatchState s;
    return s;
}

void runReloads(BatchState& s) {
    // A reload may open a box whose nested loop runs further ticks: take the list first.
    auto reloads = std::exchange(s.reloads, {});
    for (auto& entry : reloads)
        entry.second();
}

} // namespace

WriteBatch::WriteBatch() {
    BatchState& s = state();
    if (s.depth++ == 0) {
        // When the database cannot be reached now, each statement reports that by itself.
        s.inTransaction = ExecuteSQL(QStringLiteral("BEGIN")).ok();
    }
}

WriteBatch::~WriteBatch() {
    BatchState& s = state();
    if (--s.depth > 0)
        return;
    // A statement that failed on a full disk may have rolled the transaction back by itself;
    // that failure has been shown, and a COMMIT would only add "no transaction is active" to it.
    if (std::exchange(s.inTransaction, false) && TransactionOpen()) {
        const DbResult committed = ExecuteSQL(QStringLiteral("COMMIT"));
        if (!committed) {
            ExecuteSQL(QStringLiteral("ROLLBACK"));
            ShowDbFailure(committed); // the writes of this tick did not reach the file
        }
    }
    runReloads(s);
}

bool WriteBatch::Active() {
    return state().depth > 0;
}

void WriteBatch::Reload(const void* key, std::function<void()> reload) {
    BatchState& s = state();
    if (s.depth == 0) {
        reload();
        return;
    }
    for (const auto& entry : s.reloads) {
        if (entry.first == key)
            return;
    }
    s.reloads.emplace_back(key, std::move(reload));
}
