/*
 * Routes every HTTP request. Paths outside /api/ are served from the page's resource files, GET
 * only. For /api/, a POST must carry JSON; login is handled before any session exists. Every other
 * call needs a session cookie, refreshed from the stored user when due, and a matching CSRF header
 * on POST; it then goes to logout, the event stream or api. Login checks the throttle, reads the
 * record through onEngine, and verifies the hash under m_hashMutex. Shared state is the session
 * table, the throttle (guarded by m_throttleMutex) and the atomic stream count.
 */
#include "platform/web/WebRouter.h"

#include "core/Engine.h"
#include "core/access/PasswordHash.h"
#include "core/access/UserStore.h"
#include "core/model/AuditTrail.h"
#include "platform/web/WebEngineSide.h"
#include "platform/web/WebFeed.h"
#include "platform/web/WebPlanJson.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>

#include <future>

namespace {

// The one cookie name, both read by cookieOf and written by sessionCookie.
const QByteArray kCookie = "tpm_session";

// Nothing from other sites, nothing run that the page did not bring, no frames.
const QByteArray kPolicy = "default-src 'self'; script-src 'self'; style-src 'self'; "
                           "img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'; "
                           "base-uri 'none'; form-action 'self'";

// Every answer built here gets these headers: JSON, errors, static files and event streams.
void addCommonHeaders(HttpResponse& r) {
    r.headers << qMakePair(QByteArray("Content-Security-Policy"), kPolicy)
              << qMakePair(QByteArray("X-Content-Type-Options"), QByteArray("nosniff"))
              << qMakePair(QByteArray("Referrer-Policy"), QByteArray("no-referrer"))
              << qMakePair(QByteArray("Cache-Control"), QByteArray("no-store"));
}

// The header is split at ';' and the first part beginning "tpm_session=" wins: "a=1;
// tpm_session=XYZ" gives "XYZ". Empty when absent.
QByteArray cookieOf(const HttpRequest& request) {
    for (QByteArray part : request.header("cookie").split(';')) {
        part = part.trimmed();
        if (part.startsWith(kCookie + '='))
            return part.mid(kCookie.size() + 1);
    }
    return {};
}

// Secure over TLS, so that the browser never sends it over plain HTTP.
QByteArray sessionCookie(const QByteArray& token, qint64 maxAge, bool secure) {
    // At logout an empty token with Max-Age 0 makes the browser drop the cookie.
    return kCookie + '=' + token +
           "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" + QByteArray::number(maxAge) +
           (secure ? "; Secure" : "");
}

} // namespace

// Each may flag is RoleMay for the session's role. The csrf value is what the page must echo in
// x-csrf-token on every POST.
QJsonObject SessionJson(const WebSessions::Session& s, bool campus) {
    return {{"user", s.user.name},
            {"role", RoleText(s.user.role)},
            {"csrf", QString::fromLatin1(s.csrf)},
            {"mayEditPlans", RoleMay(s.user.role, AccessAction::EditPlans)},
            {"mayEditHolidays", RoleMay(s.user.role, AccessAction::EditHolidays)},
            {"mayEditRules", RoleMay(s.user.role, AccessAction::EditRules)},
            {"mayPlay", RoleMay(s.user.role, AccessAction::Play)},
            {"mayAudition", RoleMay(s.user.role, AccessAction::Audition)},
            {"mayDismiss", RoleMay(s.user.role, AccessAction::DismissMessages)},
            {"mayVolume", RoleMay(s.user.role, AccessAction::Volume)},
            {"maySettings", RoleMay(s.user.role, AccessAction::ViewSettings)},
            {"mayUsers", RoleMay(s.user.role, AccessAction::ViewUsers)},
            {"campus", campus}};
}

// The answer whenever onEngine returns none.
static HttpResponse noAnswer() {
    return ErrorResponse(503, QStringLiteral("播放程序没有及时回答，请稍后再试。"));
}

HttpResponse JsonResponse(int status, const QJsonObject& body) {
    return JsonTextResponse(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

HttpResponse JsonTextResponse(int status, const QByteArray& json) {
    HttpResponse r;
    r.status = status;
    r.body = json;
    addCommonHeaders(r);
    return r;
}

HttpResponse ErrorResponse(int status, const QString& text) {
    return JsonResponse(status, {{"error", text}});
}

HttpResponse WebRouter::staticFile(const QString& path) const {
    // Only the page's own files, by plain name: nothing else on the disk or in the program.
    static const QRegularExpression name(QStringLiteral("^/([a-z]+)\\.(html|js|css)$"));
    // The pattern admits only a lowercase-letter name with one of three extensions at the root, so
    // "/a/b.js" gives 404. So does a matching name with no file under ":/web/".
    const QString wanted = path == QLatin1String("/") ? QStringLiteral("/index.html") : path;
    const QRegularExpressionMatch m = name.match(wanted);
    QFile file(QStringLiteral(":/web/") + wanted.mid(1));
    if (!m.hasMatch() || !file.open(QIODevice::ReadOnly))
        return ErrorResponse(404, QStringLiteral("没有这个页面。"));
    HttpResponse r;
    r.body = file.readAll();
    const QString ext = m.captured(2);
    r.contentType = ext == QLatin1String("html") ? "text/html; charset=utf-8"
                    : ext == QLatin1String("js") ? "text/javascript; charset=utf-8"
                                                 : "text/css; charset=utf-8";
    addCommonHeaders(r);
    return r;
}

// The database reference is taken once from the engine; followStoredUser reads it on the server
// threads.
WebRouter::WebRouter(WebEngineSide& side, WebFeed& feed)
    : m_side(&side), m_db(side.engine().database()), m_feed(feed) {}

std::optional<WebSessions::Session> WebRouter::sessionOf(const HttpRequest& request) {
    const QByteArray token = cookieOf(request);
    // No cookie means no session, without consulting the session table.
    return token.isEmpty() ? std::nullopt : m_sessions.find(token);
}

std::optional<HttpResponse> WebRouter::followStoredUser(qint64 userId) {
    // Read here, on this server thread's own connection: one indexed row holds the file's
    // lock for a moment only, and the engine's thread has nothing to do for it.
    UserStore::LoginRecord record;
    // A read failure answers 500. On success, every session of that user follows the record's user
    // and password stamp.
    if (const DbResult r = UserStore::FindLoginById(m_db, userId, &record); !r)
        return ErrorResponse(500, QStringLiteral("无法读取用户：") + r.error());
    m_sessions.follow(userId, record.user, PasswordStamp(record.hash));
    return std::nullopt;
}

HttpResponse WebRouter::handle(const HttpRequest& request) {
    if (!request.path.startsWith(QLatin1String("/api/"))) {
        if (request.method != "GET")
            return ErrorResponse(405, QStringLiteral("不支持此请求。"));
        return staticFile(request.path);
    }
    // Only POST counts as a change; any other method on /api/ is treated as a read and skips the
    // content-type and CSRF checks.
    const bool change = request.method == "POST";
    // A page of another site cannot send JSON here without asking first.
    if (change && !request.header("content-type").startsWith("application/json"))
        return ErrorResponse(415, QStringLiteral("请求须为 JSON。"));
    if (request.path == QLatin1String("/api/login") && change)
        return login(request);
    const bool logout = request.path == QLatin1String("/api/logout") && change;
    std::optional<WebSessions::Session> session = sessionOf(request);
    // Logging out needs no stored user, and must not wait for the engine.
    if (session && !logout && m_sessions.followDue(session->token)) {
        if (std::optional<HttpResponse> failure = followStoredUser(session->user.id))
            return *failure;
        session = m_sessions.find(session->token);
    }
    if (!session)
        return ErrorResponse(401, QStringLiteral("请先登录。"));
    if (change && request.header("x-csrf-token") != session->csrf)
        return ErrorResponse(403, QStringLiteral("请求缺少有效的安全令牌，请刷新页面后重试。"));
    if (logout) {
        m_sessions.close(session->token);
        HttpResponse r = JsonResponse(200, {{"ok", true}});
        r.headers << qMakePair(QByteArray("Set-Cookie"), sessionCookie("", 0, request.secure));
        return r;
    }
    // Only a GET opens the stream; a POST to this path goes on to api.
    if (request.path == QLatin1String("/api/events") && !change)
        return events(session->token, session->user.id);
    return api(request, *session);
}

HttpResponse WebRouter::login(const HttpRequest& request) {
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const QString name = body.value("name").toString();
    QByteArray password = body.value("password").toString().toUtf8();
    const QString address = request.remoteAddress;
    {
        std::lock_guard lock(m_throttleMutex);
        // The throttle, keyed by name and address, is checked before any engine or hash work. The
        // password buffer is wiped on every path out of this function.
        const QDateTime retry = m_throttle.retryAfter(name, address);
        if (retry.isValid()) {
            WipeSecret(password);
            // Rounds up to whole seconds, with at least 1: 1500 ms left gives (1500 + 999) / 1000
            // = 2.
            const qint64 seconds = qMax<qint64>(1, (m_clock.now().msecsTo(retry) + 999) / 1000);
            HttpResponse r = JsonResponse(
                429,
                {{"error", QStringLiteral("登录失败次数过多，请在 %1 秒后再试。").arg(seconds)},
                 {"retryAfter", seconds}});
            r.headers << qMakePair(QByteArray("Retry-After"), QByteArray::number(seconds));
            return r;
        }
    }
    // The lookup runs on the engine's thread and answers 503 if it takes longer than
    // kEngineWaitMs.
    const auto record =
        onEngine<std::pair<DbResult, UserStore::LoginRecord>>([name](WebEngineSide& side) {
            UserStore::LoginRecord found;
            const DbResult r = side.findLogin(name, &found);
            return std::make_pair(r, found);
        });
    if (!record) {
        WipeSecret(password);
        return noAnswer();
    }
    if (!record->first) {
        WipeSecret(password);
        return ErrorResponse(500, QStringLiteral("无法读取用户：") + record->first.error());
    }
    // The hash is verified here, off the engine's thread, one at a time: each takes a core.
    std::optional<User> user;
    {
        std::lock_guard lock(m_hashMutex);
        user = UserStore::MatchLogin(record->second, password);
    }
    WipeSecret(password);
    // The throttle lock is held from here until the session is opened.
    std::lock_guard lock(m_throttleMutex);
    if (!user) {
        m_throttle.failed(name, address);
        return ErrorResponse(401, QStringLiteral("用户名或密码错误。"));
    }
    m_throttle.succeeded(name, address);
    const WebSessions::Session session =
        m_sessions.open(*user, PasswordStamp(record->second.hash), address);
    // campus is true only when a campus reader has been set.
    HttpResponse r = JsonResponse(200, SessionJson(session, m_campus != nullptr));
    r.headers << qMakePair(
        QByteArray("Set-Cookie"),
        sessionCookie(session.token, WebSessions::kLongestSeconds, request.secure));
    return r;
}

HttpResponse WebRouter::events(const QByteArray& token, qint64 userId) {
    // fetch_add returns the count before this stream, so counts 0..63 are admitted (64 streams).
    // The 65th sees 64, is refused, and undoes its own increment.
    if (m_streams.fetch_add(1) >= kMaxStreams) {
        --m_streams;
        return ErrorResponse(503, QStringLiteral("打开的页面过多。"));
    }
    HttpResponse r;
    r.contentType = "text/event-stream; charset=utf-8";
    addCommonHeaders(r);
    // Ends with the session, the feed or the client; the count drops with the last copy.
    std::shared_ptr<void> counted(nullptr, [this](void*) { --m_streams; });
    // Shared across calls of the stream function, so each wait starts from the last snapshot sent.
    // The first call, at 0, gets the current snapshot as soon as one has been published.
    auto version = std::make_shared<quint64>(0);
    r.stream = [this, token, userId, version, counted](const HttpWriter& write) {
        const quint64 before = *version;
        // Waits up to 15 s. An unchanged version sends the comment line ": \n\n" to keep the
        // connection open; a closed feed gives empty and ends the stream.
        const QByteArray json = m_feed.next(version.get(), 15000);
        // A user deleted or given a new password elsewhere stops seeing the updates too; a
        // failed comparison is tried again at the next update.
        if (!json.isEmpty() && m_sessions.followDue(token))
            followStoredUser(userId);
        if (json.isEmpty() || !m_sessions.alive(token))
            return false;
        return write(*version == before ? QByteArray(": \n\n")
                                        : "event: today\ndata: " + json + "\n\n");
    };
    return r;
}
