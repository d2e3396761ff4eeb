/*
 * Builds and runs the central-schedule player of an engine. For turns the configuration into a
 * CentralWriter and a CentralSync. The sync gets a callback that reads the player's last report
 * under the mutex. start takes a first report and refreshes it every second by a timer on this
 * object's thread. Only then does it hook the writer into the editing services and start the sync.
 * The destructor unhooks the writer before resetting the sync.
 */
#include "app/CentralPlayer.h"

#include "app/CentralCommand.h"
#include "central/CampusQuery.h"
#include "central/CentralSync.h"
#include "central/CentralWriter.h"
#include "platform/EngineStatus.h"

#include <QTimer>

#include <algorithm>

std::function<bool(QList<CampusPlayer>*, QString*)> CampusReaderFor(const QString& connInfo) {
    // The connection string is captured by value, so the reader needs no player to stay alive.
    return [connInfo](QList<CampusPlayer>* players, QString* error) {
        return ReadCampus(connInfo, players, error);
    };
}

std::unique_ptr<CentralPlayer> CentralPlayer::For(Database& db, const QStringList& arguments,
                                                  EngineStatus& status, QString* error) {
    CentralPlayerConfig config;
    if (!CentralPlayerConfigFor(db, arguments, &config, error))
        return nullptr;
    std::unique_ptr<CentralPlayer> player(new CentralPlayer(status, config.connInfo));
    player->m_writer = std::make_unique<CentralWriter>(CentralWriterConfig{
        config.connInfo, config.zone, config.localPath, config.localKey, config.log});
    // The callback holds a raw pointer to the player. This works because the player owns the sync,
    // and the destructor resets the sync.
    config.report = [p = player.get()] { return p->report(); };
    player->m_sync = std::make_unique<CentralSync>(std::move(config));
    return player;
}

CentralPlayer::CentralPlayer(EngineStatus& status, QString connInfo)
    : m_status(status), m_connInfo(std::move(connInfo)) {}

CentralPlayer::~CentralPlayer() {
    // The global schedule is cleared only while it is still this writer; a schedule set by
    // something else is left alone.
    if (ActiveCentralSchedule() == m_writer.get())
        SetCentralSchedule(nullptr);
    m_status.setCentralSchedule(nullptr);
    m_status.setCampusReader({});
    m_sync.reset(); // joins the thread that reads the report
}

void CentralPlayer::start() {
    // A report is taken before the sync starts, so the first one the sync reads is already filled.
    takeReport();
    auto* every = new QTimer(this);
    connect(every, &QTimer::timeout, this, &CentralPlayer::takeReport);
    every->start(1000);
    SetCentralSchedule(m_writer.get());
    // Attached windows' edits come through the engine's interface to the same writer.
    m_status.setCentralSchedule(m_writer.get());
    m_status.setCampusReader(campusReader());
    m_sync->start();
}

void CentralPlayer::takeReport() {
    PlayerReport r;
    const QList<QueueItem> queue = m_status.queue();
    // Something counts as playing only while a plan is active and the queue is non-empty; the
    // first queue item is named.
    if (m_status.playerPanel().planActive() && !queue.isEmpty())
        r.playing = queue.first().name();
    const UpcomingPlan next = m_status.nextPlan();
    if (next.due()) {
        r.nextStart = next.start();
        r.nextName = next.name();
    }
    const QList<EngineMessage> messages = m_status.messages();
    r.problems = int(messages.size());
    // Picks the problem with the latest last() time. With no messages, latest is end and
    // latestProblem stays empty.
    const auto latest = std::max_element(
        messages.cbegin(), messages.cend(),
        [](const EngineMessage& a, const EngineMessage& b) { return a.last() < b.last(); });
    if (latest != messages.cend())
        r.latestProblem = latest->text();
    // The report is built outside the lock; only the copy into m_report is guarded, because
    // report() runs on the sync thread.
    const std::lock_guard lock(m_mutex);
    m_report = r;
}

PlayerReport CentralPlayer::report() const {
    const std::lock_guard lock(m_mutex);
    return m_report;
}
