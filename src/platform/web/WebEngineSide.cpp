/*
 * Runs beside the engine and pushes a compact JSON snapshot of the current day to WebFeed, once a
 * second and whenever EngineStatus reports a change in the queue, player panel, next plan,
 * messages or revisions. Each snapshot is rebuilt in full by today() from the engine's clock,
 * lists, player and message center. The remaining methods are thin forwards to the engine,
 * PlanEditing and UserStore, so callers reach them only through this object.
 */
#include "platform/web/WebEngineSide.h"

#include "core/Clock.h"
#include "core/Engine.h"
#include "core/model/PlanEditing.h"
#include "core/model/StoredText.h"
#include "core/model/uPlanLists.h"
#include "core/schedule/DayRules.h"
#include "platform/EngineStatus.h"
#include "platform/web/WebFeed.h"
#include "platform/web/WebTableJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

WebEngineSide::WebEngineSide(Engine& engine, EngineStatus& status, WebFeed& feed, QObject* parent)
    : QObject(parent), m_engine(engine), m_status(status), m_feed(feed) {
    // Every change the attached programs see, and each second for the count-down.
    connect(&status, &EngineStatus::queueChanged, this, &WebEngineSide::publish);
    connect(&status, &EngineStatus::playerPanelChanged, this, &WebEngineSide::publish);
    connect(&status, &EngineStatus::nextPlanChanged, this, &WebEngineSide::publish);
    connect(&status, &EngineStatus::messagesChanged, this, &WebEngineSide::publish);
    connect(&status, &EngineStatus::planRevisionChanged, this, &WebEngineSide::publish);
    connect(&status, &EngineStatus::logRevisionChanged, this, &WebEngineSide::publish);
    // The timer is owned by this object; ticking every 1000 ms keeps secondsToGo and countDown
    // moving even when no signal fires.
    auto* second = new QTimer(this);
    second->setInterval(1000);
    connect(second, &QTimer::timeout, this, &WebEngineSide::publish);
    second->start();
    // Publishing once at construction gives the feed a snapshot before the first signal or tick.
    publish();
}

void WebEngineSide::publish() {
    // The full snapshot is sent every time, not only what changed.
    m_feed.publish(QJsonDocument(today()).toJson(QJsonDocument::Compact));
}

QJsonObject WebEngineSide::today() const {
    const QDateTime now = m_engine.clock().now();
    const DayKind day = DayKindOn(m_engine.lists(), now.date());
    const UpcomingPlan next = m_status.nextPlan();
    // When nothing is due, only "due": false is sent, with no name or times.
    QJsonObject nextPlan{{"due", next.due()}};
    if (next.due()) {
        nextPlan.insert("kind", KindText(KindOf(next.kind())));
        nextPlan.insert("name", next.name());
        nextPlan.insert("start", next.start().toString(QStringLiteral("HH:mm:ss")));
        nextPlan.insert("secondsToGo", next.secondsToGo());
        // 1000LL keeps the product in 64 bits; for example, 90 seconds becomes 90000 ms for the
        // HH:MM:SS text.
        nextPlan.insert("countDown", Player::MillisecondToHHMMSS(next.secondsToGo() * 1000LL));
    }
    const QueueTable& playing = m_engine.lists().playing;
    const Player& player = m_engine.player();
    QJsonArray messages;
    for (const MessageCenter::Message& m : m_engine.messageCenter().messages())
        messages << QJsonObject{{"id", QString::number(m.id)},
                                {"first", m.first.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                                {"last", m.last.toString(QStringLiteral("HH:mm:ss"))},
                                {"count", m.count},
                                {"text", m.text}};
    return {
        {"now", now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {"dayKind", DayKindText(day)},
        {"next", nextPlan},
        {"queue",
         WebTableJson(playing, {.id = [&](int r) { return qint64(playing.At(r).entryId); }})},
        {"player", QJsonObject{{"remainingPlan", player.remainingPlanText()},
                               {"allTime", player.allTimeText()},
                               {"remainingTime", player.remainingTimeText()},
                               {"holdNote", player.holdNoteText()},
                               {"playEnabled", player.playEnabled()},
                               {"pauseEnabled", player.pauseEnabled()},
                               {"stopEnabled", player.stopEnabled()}}},
        {"messages", messages},
        {"volume",
         QJsonObject{{"left", m_engine.GetVolume().left}, {"right", m_engine.GetVolume().right}}},
        {"planRevision", m_status.planRevision()},
        {"logRevision", m_status.logRevision()},
    };
}

PlanListSnapshot WebEngineSide::planSnapshot(PlanKind kind) const {
    return SnapshotOf(m_engine.lists().ForKind(kind));
}

EditOutcome WebEngineSide::addPlan(const Plan& plan, const Actor& actor,
                                   const std::optional<PlanZones>& zones) {
    // A new PlanEditing is made for each call, so every added plan is recorded under the caller's
    // actor.
    return PlanEditing(m_engine.lists(), actor, m_engine.reporter()).AddPlan(plan, zones);
}

void WebEngineSide::playerButton(int tag) {
    m_engine.btnPlayClick(tag);
}

bool WebEngineSide::stopQueueEntry(quint64 entryId) {
    return m_engine.StopQueueEntry(entryId);
}

DbResult WebEngineSide::findLogin(const QString& name, UserStore::LoginRecord* record) const {
    return UserStore::FindLogin(m_engine.database(), name, record);
}
