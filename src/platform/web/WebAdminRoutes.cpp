// The JSON calls of the operator's controls on 今天 and of the pages 运行日志, 系统设置, 用户
// and 审计, each checked against the user's role first. Passwords are hashed and verified
// here, on the server's thread, never on the engine's.

#include "core/access/PasswordHash.h"
#include "platform/web/WebAdminJson.h"
#include "platform/web/WebEngineSide.h"
#include "platform/web/WebPlanJson.h"
#include "platform/web/WebRouter.h"

#include <QJsonDocument>

namespace {

const QString kNoAnswerText = QStringLiteral("播放程序没有及时回答，请稍后再试。");
const QString kPasswordsDiffer = QStringLiteral("两次输入的密码不一致。");

// A 403 whose text names the caller's role.
HttpResponse refusal(Role role) {
    return ErrorResponse(403, QStringLiteral("您的角色（%1）无权执行此操作。").arg(RoleText(role)));
}

// The answer whenever onEngine gives no value, that is, when the engine did not answer in time.
HttpResponse noAnswer() {
    return ErrorResponse(503, kNoAnswerText);
}

// A page's answer, or its error (a failed read) as 500.
HttpResponse pageAnswer(const std::optional<QJsonObject>& page) {
    // The engine-side page builders return an object with an "error" member when their database
    // read fails. That case becomes a 500 carrying that text.
    if (!page)
        return noAnswer();
    if (page->contains("error"))
        return ErrorResponse(500, page->value("error").toString());
    return JsonResponse(200, *page);
}

// The answer to a change of the users: {ok} or the refusal's text as 422.
HttpResponse changeAnswer(const std::optional<DbResult>& result) {
    if (!result)
        return noAnswer();
    // A DbResult tests false on failure, and error() then holds the reason, which the page shows.
    if (!*result)
        return JsonResponse(422, {{"ok", false}, {"message", result->error()}});
    return JsonResponse(200, {{"ok", true}});
}

int pageOf(const HttpRequest& request) {
    bool ok = false;
    const int page = request.query.value(QStringLiteral("page")).toInt(&ok);
    // A missing, non-numeric, negative or too large page falls back to the first page. For example
    // "page=abc" and "page=-3" both give 0, and "page=4" gives 4.
    return ok && page >= 0 && page < 1000000 ? page : 0;
}

// An id the page sends as text (a JavaScript number may not hold it exactly); 0 when none.
qint64 idOf(const QJsonObject& body) {
    bool ok = false;
    // QJsonValue::toString gives an empty text for a JSON number, so {"id": 5} reads as 0, the
    // same as no id. Only "5" is accepted.
    const qint64 id = body.value("id").toString().toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

std::optional<int> barOf(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double position = value.toDouble();
    // The value must be a JSON number that is whole and within 0..255. So 255 gives 255, while
    // 12.5, -1, 256 and the text "12" give none.
    if (position < 0 || position > 255 || position != int(position))
        return std::nullopt;
    return int(position);
}

// The new password of a body (password and confirm); empty with *error when refused.
QByteArray newPassword(const QJsonObject& body, QString* error) {
    QByteArray password = body.value("password").toString().toUtf8();
    QByteArray confirm = body.value("confirm").toString().toUtf8();
    // The comparison is done before the confirmation is wiped, so the copy of confirm lives no
    // longer than needed.
    const bool same = password == confirm;
    WipeSecret(confirm);
    // An empty password is reported as empty even when the confirmation differs. Every refusal
    // wipes the plain password before returning.
    if (password.isEmpty() || !same) {
        *error = password.isEmpty() ? QStringLiteral("密码不能为空。") : kPasswordsDiffer;
        WipeSecret(password);
        return {};
    }
    // Hashing happens here, on the server's thread. Callers treat an empty result as a refusal and
    // show *error.
    QByteArray hash = HashPassword(password, error);
    WipeSecret(password);
    return hash;
}

} // namespace

// Answers the admin and operator calls. An empty result means the path is not one of these, and
// api goes on with its own routes.
std::optional<HttpResponse> WebRouter::adminApi(const HttpRequest& request,
                                                const WebSessions::Session& session) {
    const Role role = session.user.role;
    const QString& path = request.path;
    // Any path that begins with /api/users goes to userApi, whatever its method.
    if (path.startsWith(QLatin1String("/api/users")))
        return userApi(request, session);
    if (request.method == "GET") {
        if (path == QLatin1String("/api/log")) {
            if (!RoleMay(role, AccessAction::View))
                return refusal(role);
            const QString view = request.query.value(QStringLiteral("view"));
            // Only the exact views "today" and "all" are accepted; anything else is a 400.
            if (view != QLatin1String("today") && view != QLatin1String("all"))
                return ErrorResponse(400, QStringLiteral("没有这个运行日志视图。"));
            const RunLogView v =
                view == QLatin1String("today") ? RunLogView::Today : RunLogView::All;
            const int page = pageOf(request);
            return pageAnswer(onEngine<QJsonObject>(
                [v, page](WebEngineSide& side) { return side.logPage(v, page); }));
        }
        if (path == QLatin1String("/api/audit")) {
            if (!RoleMay(role, AccessAction::View))
                return refusal(role);
            const int page = pageOf(request);
            return pageAnswer(onEngine<QJsonObject>(
                [page](WebEngineSide& side) { return side.auditPage(page); }));
        }
        if (path == QLatin1String("/api/settings")) {
            if (!RoleMay(role, AccessAction::ViewSettings))
                return refusal(role);
            return pageAnswer(
                onEngine<QJsonObject>([](WebEngineSide& side) { return side.settings(); }));
        }
        // An unknown GET is left to api.
        return std::nullopt;
    }

    // A body that is not a JSON object reads as an empty object, so each field below reads as
    // missing.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (path == QLatin1String("/api/messages/dismiss")) {
        if (!RoleMay(role, AccessAction::DismissMessages))
            return refusal(role);
        bool ok = false;
        const quint64 id = body.value("id").toString().toULongLong(&ok);
        const auto done =
            onEngine<bool>([id](WebEngineSide& side) { return side.dismissMessage(id); });
        if (!done)
            return noAnswer();
        // The message id must parse as text and the engine must have found it. Either failure
        // gives a 409.
        return ok && *done ? JsonResponse(200, {{"ok", true}})
                           : ErrorResponse(409, QStringLiteral("该消息已不在列表中。"));
    }
    if (path == QLatin1String("/api/audition")) {
        if (!RoleMay(role, AccessAction::Audition))
            return refusal(role);
        const std::optional<PlanKind> kind = PlanKindFromName(body.value("kind").toString());
        const qint64 id = idOf(body);
        // Both a known plan kind and a positive id are needed before the engine is asked.
        if (!kind || id == 0)
            return ErrorResponse(400, QStringLiteral("请选择要试听的计划。"));
        const auto done = onEngine<bool>(
            [k = *kind, id](WebEngineSide& side) { return side.auditionPlan(k, id); });
        if (!done)
            return noAnswer();
        return *done ? JsonResponse(200, {{"ok", true}})
                     : ErrorResponse(409, QStringLiteral("该计划已不在列表中。"));
    }
    if (path == QLatin1String("/api/volume")) {
        if (!RoleMay(role, AccessAction::Volume))
            return refusal(role);
        const std::optional<int> left = barOf(body.value("left"));
        const std::optional<int> right = barOf(body.value("right"));
        if (!left || !right)
            return ErrorResponse(400, QStringLiteral("音量须为 0 到 255 的整数。"));
        // setVolume returns nothing; returning true lets the optional tell whether the engine
        // answered at all.
        const auto done = onEngine<bool>([l = *left, r = *right](WebEngineSide& side) {
            side.setVolume(l, r);
            return true;
        });
        return done ? JsonResponse(200, {{"ok", true}}) : noAnswer();
    }
    if (path == QLatin1String("/api/settings")) {
        if (!RoleMay(role, AccessAction::EditSettings))
            return refusal(role);
        // The settings are fully checked here, so an incomplete form never reaches the engine.
        const std::optional<Settings> wanted = WindowSettingsFromJson(body);
        if (!wanted)
            return ErrorResponse(400, QStringLiteral("设置不完整。"));
        // Who asked and from where, passed on so the engine side can record it with the change.
        const Actor actor{session.user.name, session.address};
        const auto answer = onEngine<QJsonObject>(
            [w = *wanted, actor](WebEngineSide& side) { return side.saveSettings(w, actor); });
        if (!answer)
            return noAnswer();
        // The engine's answer is passed through as it is. Only its "ok" member decides between 200
        // and 422.
        return JsonResponse(answer->value("ok").toBool() ? 200 : 422, *answer);
    }
    if (path == QLatin1String("/api/password"))
        return changeOwnPassword(body, session);
    return std::nullopt;
}

// Changes the caller's own password. It checks the throttle, looks the login up on the engine
// thread, matches the old password here, then stores the new hash on the engine and updates the
// sessions.
HttpResponse WebRouter::changeOwnPassword(const QJsonObject& body,
                                          const WebSessions::Session& session) {
    const QString& name = session.user.name;
    {
        // The throttle lock is held only around this check and is released before waiting on the
        // engine, so other requests are not blocked by a slow answer.
        std::lock_guard lock(m_throttleMutex);
        if (m_throttle.retryAfter(name, session.address).isValid())
            return ErrorResponse(429, QStringLiteral("登录失败次数过多，请稍后再试。"));
    }
    const auto record =
        onEngine<std::pair<DbResult, UserStore::LoginRecord>>([name](WebEngineSide& side) {
            UserStore::LoginRecord found;
            const DbResult r = side.findLogin(name, &found);
            return std::make_pair(r, found);
        });
    if (!record)
        return noAnswer();
    // A failed database read is a 500, and it is not counted against the throttle.
    if (!record->first)
        return ErrorResponse(500, QStringLiteral("无法读取用户：") + record->first.error());
    QByteArray old = body.value("old").toString().toUtf8();
    // The old password is matched on this thread and wiped right after, whether it matched or not.
    const std::optional<User> user = UserStore::MatchLogin(record->second, old);
    WipeSecret(old);
    // The record found for this name must belong to this session's user. A wrong old password, or
    // a different user, counts as a failed try for this name and address.
    if (!user || user->id != session.user.id) {
        std::lock_guard lock(m_throttleMutex);
        m_throttle.failed(name, session.address);
        return JsonResponse(422, {{"ok", false}, {"message", QStringLiteral("原密码不正确。")}});
    }
    QString error;
    // The new password is checked and hashed only after the old one has matched.
    const QByteArray hash = newPassword(body, &error);
    if (hash.isEmpty())
        return JsonResponse(422, {{"ok", false}, {"message", error}});
    const Actor actor{name, session.address};
    const qint64 id = session.user.id;
    const auto result = onEngine<DbResult>(
        [id, hash, actor](WebEngineSide& side) { return side.setPasswordHash(id, hash, actor); });
    // The sessions are updated only when the new hash was stored; a failed or unanswered change
    // leaves them as they were.
    if (result && *result)
        m_sessions.closeUser(id, session.token, PasswordStamp(hash));
    return changeAnswer(result);
}

// The user calls. GET lists the users; every other method must have EditUsers before its body is
// even read.
std::optional<HttpResponse> WebRouter::userApi(const HttpRequest& request,
                                               const WebSessions::Session& session) {
    const Role role = session.user.role;
    const QString& path = request.path;
    if (request.method == "GET") {
        if (path != QLatin1String("/api/users"))
            return std::nullopt;
        if (!RoleMay(role, AccessAction::ViewUsers))
            return refusal(role);
        return pageAnswer(onEngine<QJsonObject>([](WebEngineSide& side) { return side.users(); }));
    }
    if (!RoleMay(role, AccessAction::EditUsers))
        return refusal(role);
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const Actor actor{session.user.name, session.address};
    // The id and role are read once for every route below; each route uses only what it needs.
    const qint64 id = idOf(body);
    const std::optional<Role> newRole = RoleFromText(body.value("role").toString());
    if (path == QLatin1String("/api/users")) {
        // The role is checked before hashing, so a bad role costs no hash.
        if (!newRole)
            return ErrorResponse(400, QStringLiteral("角色须为 查看、操作 或 管理。"));
        QString error;
        const QByteArray hash = newPassword(body, &error);
        if (hash.isEmpty())
            return JsonResponse(422, {{"ok", false}, {"message", error}});
        // The name is not checked here; AddUser on the engine side decides whether it is accepted.
        const QString name = body.value("name").toString();
        return changeAnswer(
            onEngine<DbResult>([name, r = *newRole, hash, actor](WebEngineSide& side) {
                return side.addUser(name, r, hash, actor);
            }));
    }
    // An id is required on these three paths. An unknown path with no id still ends in nullopt
    // further down.
    if (id == 0 &&
        (path == QLatin1String("/api/users/role") || path == QLatin1String("/api/users/password") ||
         path == QLatin1String("/api/users/delete")))
        return ErrorResponse(400, QStringLiteral("请选择用户。"));
    if (path == QLatin1String("/api/users/role")) {
        if (!newRole)
            return ErrorResponse(400, QStringLiteral("角色须为 查看、操作 或 管理。"));
        const auto result = onEngine<DbResult>(
            [id, r = *newRole, actor](WebEngineSide& side) { return side.setRole(id, r, actor); });
        // Open sessions of that user take the new role only after the store accepted it.
        if (result && *result)
            m_sessions.setRole(id, *newRole);
        return changeAnswer(result);
    }
    if (path == QLatin1String("/api/users/password")) {
        QString error;
        const QByteArray hash = newPassword(body, &error);
        if (hash.isEmpty())
            return JsonResponse(422, {{"ok", false}, {"message", error}});
        const auto result = onEngine<DbResult>([id, hash, actor](WebEngineSide& side) {
            return side.setPasswordHash(id, hash, actor);
        });
        if (result && *result)
            m_sessions.closeUser(id, session.token, PasswordStamp(hash));
        return changeAnswer(result);
    }
    if (path == QLatin1String("/api/users/delete")) {
        const auto result = onEngine<DbResult>(
            [id, actor](WebEngineSide& side) { return side.deleteUser(id, actor); });
        // Deleting a user closes all of that user's sessions, and only after the delete succeeded.
        if (result && *result)
            m_sessions.closeUser(id);
        return changeAnswer(result);
    }
    // An unknown user path is left to api's own routes.
    return std::nullopt;
}
