/*
 * Builds a blocking campus reader over an engine replica. The returned function posts ask onto the
 * replica's thread with a random ticket and a shared promise, then waits on the future. ask sends
 * readCampus, and the campusRead answer carrying that ticket fulfils the promise.
 */
#include "platform/EngineCampus.h"

#include "platform/EngineInterface.h"
#include "platform/EngineLink.h"

#include <QPointer>
#include <QRandomGenerator>

#include <chrono>
#include <future>
#include <memory>

namespace {

struct CampusAnswer {
    bool ok = false;
    QList<CampusPlayer> players;
    QString error;
};

using Answer = std::shared_ptr<std::promise<CampusAnswer>>;

// On the replica's thread: asks the engine and keeps the answer to this ticket.
void ask(const QPointer<EngineReplica>& replica, quint64 ticket, const Answer& answer) {
    // An absent or uninitialized replica answers at once with the default: not ok and no error
    // text, which the caller reports as no answer.
    if (!replica || !replica->isInitialized()) {
        answer->set_value({});
        return;
    }
    // It is a child of the replica and the context of the connection, so deleting it ends the
    // connection; it also goes when the replica goes.
    auto* once = new QObject(replica.data()); // ends the connection with the answer
    QObject::connect(replica.data(), &EngineReplica::campusRead, once,
                     [once, ticket, answer](quint64 answered, bool ok, const QList<CampusRow>& rows,
                                            const QString& why) {
                         // Answers to other tickets, meant for other readers of the same replica,
                         // are ignored.
                         if (answered != ticket)
                             return;
                         QList<CampusPlayer> players;
                         for (const CampusRow& row : rows)
                             players.append(CampusPlayerOf(row));
                         answer->set_value({ok, players, why});
                         once->deleteLater();
                     });
    replica->readCampus(ticket);
}

} // namespace

std::function<bool(QList<CampusPlayer>*, QString*)> EngineCampusReader(EngineClient& client,
                                                                       int timeoutMs) {
    QPointer<EngineReplica> replica = client.replica();
    return [replica, timeoutMs](QList<CampusPlayer>* players, QString* error) {
        // The promise is shared with the replica's thread, so an answer that arrives after a
        // timeout still finds a live promise to fill.
        auto answer = std::make_shared<std::promise<CampusAnswer>>();
        std::future<CampusAnswer> future = answer->get_future();
        // Random 64-bit tickets keep concurrent reads from taking each other's answers.
        const quint64 ticket = QRandomGenerator::global()->generate64();
        const bool sent =
            replica &&
            QMetaObject::invokeMethod(
                replica.data(), [replica, ticket, answer] { ask(replica, ticket, answer); },
                Qt::QueuedConnection);
        const QString noAnswer = QStringLiteral("后台服务没有回答");
        if (!sent ||
            future.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready) {
            *error = noAnswer;
            return false;
        }
        const CampusAnswer got = future.get();
        if (!got.ok) {
            *error = got.error.isEmpty() ? noAnswer : got.error;
            return false;
        }
        *players = got.players;
        return true;
    };
}
