/*
 * Reads every campus player through a caller-given reader on a detached thread and writes the
 * result as the JSON table the web page shows. A request joins the read already running;
 * otherwise, when none has been started or the last one has finished, it starts a new one. It then
 * waits up to the given time for the shared answer. A read that runs longer keeps going after the
 * wait ends, and later requests wait on that same read.
 */
#include "platform/web/WebCampus.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <thread>

std::optional<CampusRead> WebCampus::read(int waitMs) {
    std::shared_future<CampusRead> answer;
    {
        const std::lock_guard lock(m_mutex);
        // A read counts as out only while its future exists and is not yet ready. A finished read
        // is never reused, so the next request reads again.
        const bool out =
            m_out.valid() && m_out.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        if (!out) {
            auto promise = std::make_shared<std::promise<CampusRead>>();
            m_out = promise->get_future().share();
            // Holds nothing of this object: it may finish after the page has stopped.
            std::thread([read = m_read, promise] {
                CampusRead r;
                // A failed read that gave no reason still gets a text, so an empty error always
                // means success.
                if (!read(&r.players, &r.error) && r.error.isEmpty())
                    r.error = QStringLiteral("未知错误");
                // On an error the players are cleared, so a read never returns both an error and
                // players.
                if (!r.error.isEmpty())
                    r.players.clear();
                promise->set_value(std::move(r));
            }).detach();
        }
        answer = m_out;
    }
    // When the wait runs out, the read keeps running and stays in m_out for the requests that
    // follow.
    if (answer.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}

QByteArray CampusJson(const QList<CampusPlayer>& players) {
    QJsonArray rows;
    int silent = 0;
    for (const CampusPlayer& p : players) {
        const bool lost = IsSilent(p);
        silent += lost ? 1 : 0;
        // The row id is the zone and the name joined by a tab.
        rows.append(QJsonObject{{"id", p.zone + QLatin1Char('\t') + p.name},
                                {"zone", p.zone},
                                {"name", p.name},
                                {"silent", lost},
                                {"cells", QJsonArray::fromStringList(CampusCells(p))}});
    }
    // "silent" counts the players for which IsSilent held.
    const QJsonObject answer{{"columns", QJsonArray::fromStringList(CampusHeaders())},
                             {"rows", rows},
                             {"players", int(players.size())},
                             {"silent", silent}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}
