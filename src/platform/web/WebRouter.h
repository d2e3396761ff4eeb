#pragma once

#include "core/Clock.h"
#include "core/access/LoginThrottle.h"
#include "core/access/Role.h"
#include "platform/web/HttpServer.h"
#include "platform/web/WebCampus.h"
#include "platform/web/WebEngineSide.h"
#include "platform/web/WebSessions.h"

#include <QJsonObject>
#include <QPointer>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

class WebFeed;

// Answers the web page's requests on the server's threads: the page's own files, login and
// logout, the session and CSRF checks, the role checks (RoleMay) and the JSON calls, which it
// hands to the engine's thread and waits for a bounded time. The engine's thread never waits
// for it. The stored user a session follows is read on the server's thread itself.
class WebRouter {
public:
    static constexpr int kEngineWaitMs = 3000;
    // Open pages with live updates; each holds one of the server's threads for a stream.
    static constexpr int kMaxStreams = 64;

    WebRouter(WebEngineSide& side, WebFeed& feed);
    // The engine is a player of a central schedule: the page offers "校园", read with this.
    void setCampusReader(CampusReader read);
    HttpResponse handle(const HttpRequest& request);

private:
    HttpResponse staticFile(const QString& path) const;
    HttpResponse login(const HttpRequest& request);
    HttpResponse events(const QByteArray& token, qint64 userId);
    HttpResponse api(const HttpRequest& request, const WebSessions::Session& session);
    HttpResponse addPlan(const QJsonObject& body, const WebSessions::Session& session);
    // Plan edits, holidays, day rules, 校历 and 计划预览 (WebDaysRoutes.cpp); none for other paths.
    std::optional<HttpResponse> daysApi(const HttpRequest& request,
                                        const WebSessions::Session& session);
    // The operator's controls and the admin pages (WebAdminRoutes.cpp); none for other paths.
    std::optional<HttpResponse> adminApi(const HttpRequest& request,
                                         const WebSessions::Session& session);
    // "校园" (WebCampusRoutes.cpp): read off the engine's thread, bounded in time.
    HttpResponse campus();
    HttpResponse changeOwnPassword(const QJsonObject& body, const WebSessions::Session& session);
    std::optional<HttpResponse> userApi(const HttpRequest& request,
                                        const WebSessions::Session& session);
    std::optional<WebSessions::Session> sessionOf(const HttpRequest& request);
    // The user's sessions made to follow the stored user (WebSessions::follow), read on the
    // calling thread; the answer when the user could not be read.
    std::optional<HttpResponse> followStoredUser(qint64 userId);

    // Runs f on the engine's thread; none when the engine did not answer in time.
    template <class R> std::optional<R> onEngine(std::function<R(WebEngineSide&)> f);

    WebEngineSide* m_side;
    Database& m_db; // read on the server's threads too, each on a connection of its own
    WebFeed& m_feed;
    WebSessions m_sessions;
    SystemClock m_clock;
    std::mutex m_throttleMutex;
    std::mutex m_hashMutex;
    LoginThrottle m_throttle{m_clock};
    std::atomic<int> m_streams{0};
    std::unique_ptr<WebCampus> m_campus; // none: the engine is no player
};

// The JSON answer with the status; {"error": text} for a refusal.
HttpResponse JsonResponse(int status, const QJsonObject& body);
HttpResponse JsonTextResponse(int status, const QByteArray& json);
HttpResponse ErrorResponse(int status, const QString& text);
// Who is logged in, their role, the CSRF token and what the page may offer them; `campus`: the
// engine is a player of a central schedule.
QJsonObject SessionJson(const WebSessions::Session& session, bool campus);

template <class R> std::optional<R> WebRouter::onEngine(std::function<R(WebEngineSide&)> f) {
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> answer = promise->get_future();
    QPointer<WebEngineSide> side = m_side;
    QMetaObject::invokeMethod(
        m_side,
        [promise, f, side] {
            if (side)
                promise->set_value(f(*side));
        },
        Qt::QueuedConnection);
    if (answer.wait_for(std::chrono::milliseconds(kEngineWaitMs)) != std::future_status::ready)
        return std::nullopt;
    return answer.get();
}
