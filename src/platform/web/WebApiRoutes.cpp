// The JSON calls of a logged-in page, each checked against the user's role first.

#include "platform/web/WebEngineSide.h"
#include "platform/web/WebPlanJson.h"
#include "platform/web/WebRouter.h"

#include <QJsonDocument>

namespace {

const QString kNoAnswerText = QStringLiteral("播放程序没有及时回答，请稍后再试。");

} // namespace

HttpResponse WebRouter::api(const HttpRequest& request, const WebSessions::Session& session) {
    // Day routes come first and admin routes next. Each of those does its own role checks, so the
    // View check further down applies only to what remains.
    if (std::optional<HttpResponse> days = daysApi(request, session))
        return *days;
    const Role role = session.user.role;
    const auto refused = [role] {
        return ErrorResponse(403,
                             QStringLiteral("您的角色（%1）无权执行此操作。").arg(RoleText(role)));
    };
    const QString& path = request.path;
    if (std::optional<HttpResponse> answer = adminApi(request, session))
        return *answer;
    if (request.method == "GET") {
        if (!RoleMay(role, AccessAction::View))
            return refused();
        if (path == QLatin1String("/api/session"))
            return JsonResponse(200, SessionJson(session, m_campus != nullptr));
        if (path == QLatin1String("/api/campus"))
            return campus();
        if (path == QLatin1String("/api/today")) {
            const auto today =
                onEngine<QJsonObject>([](WebEngineSide& side) { return side.today(); });
            return today ? JsonResponse(200, *today) : ErrorResponse(503, kNoAnswerText);
        }
        if (path == QLatin1String("/api/plans")) {
            const std::optional<PlanKind> kind = PlanKindFromName(request.query.value("kind"));
            if (!kind)
                return ErrorResponse(404, QStringLiteral("没有这个计划列表。"));
            const auto list = onEngine<PlanListSnapshot>(
                [k = *kind](WebEngineSide& side) { return side.planSnapshot(k); });
            // The plan list is sent as text that PlanListJson has already built.
            return list ? JsonTextResponse(200, PlanListJson(*list))
                        : ErrorResponse(503, kNoAnswerText);
        }
        return ErrorResponse(404, QStringLiteral("没有这个接口。"));
    }

    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    if (path == QLatin1String("/api/plans"))
        return RoleMay(role, AccessAction::EditPlans) ? addPlan(body, session) : refused();
    if (path == QLatin1String("/api/player")) {
        const QString action = body.value("action").toString();
        // Maps the command to a tag: "play" gives 1, "pause" gives 2, "stop" gives 3. An unknown
        // command is a 400 before any role check.
        const int tag = action == QLatin1String("play")    ? 1
                        : action == QLatin1String("pause") ? 2
                        : action == QLatin1String("stop")  ? 3
                                                           : 0;
        if (tag == 0)
            return ErrorResponse(400, QStringLiteral("未知的播放命令。"));
        // Each command needs its own right, so a role may be allowed to pause but not to stop.
        const AccessAction needed = tag == 1   ? AccessAction::Play
                                    : tag == 2 ? AccessAction::Pause
                                               : AccessAction::Stop;
        if (!RoleMay(role, needed))
            return refused();
        const auto done = onEngine<bool>([tag](WebEngineSide& side) {
            side.playerButton(tag);
            return true;
        });
        return done ? JsonResponse(200, {{"ok", true}}) : ErrorResponse(503, kNoAnswerText);
    }
    if (path == QLatin1String("/api/queue/stop")) {
        if (!RoleMay(role, AccessAction::Stop))
            return refused();
        bool ok = false;
        // The entry id must come as text. A JSON number reads as empty and gives a 400.
        const quint64 entryId = body.value("entryId").toString().toULongLong(&ok);
        if (!ok)
            return ErrorResponse(400, QStringLiteral("请选择要停止的计划。"));
        const auto stopped =
            onEngine<bool>([entryId](WebEngineSide& side) { return side.stopQueueEntry(entryId); });
        if (!stopped)
            return ErrorResponse(503, kNoAnswerText);
        // false means the entry has already left the queue.
        return *stopped ? JsonResponse(200, {{"ok", true}})
                        : ErrorResponse(409, QStringLiteral("该计划已不在播放列表中。"));
    }
    return ErrorResponse(404, QStringLiteral("没有这个接口。"));
}

HttpResponse WebRouter::addPlan(const QJsonObject& body, const WebSessions::Session& session) {
    const std::optional<Plan> plan = PlanFromJson(body);
    // Any plan that PlanFromJson cannot read, including an unknown kind, gives this 400.
    if (!plan)
        return ErrorResponse(400, QStringLiteral("没有这个计划列表。"));
    const Actor actor{session.user.name, session.address};
    const auto outcome =
        onEngine<EditOutcome>([p = *plan, actor, zones = PlanZonesFromJson(body)](
                                  WebEngineSide& side) { return side.addPlan(p, actor, zones); });
    if (!outcome)
        return ErrorResponse(503, kNoAnswerText);
    QJsonObject answer{{"ok", outcome->ok},
                       {"message", outcome->message},
                       {"field", EditFieldName(outcome->field)}};
    // A refusal without a message of its own gets a general failure text.
    if (!outcome->ok && outcome->message.isEmpty())
        answer.insert("message", QStringLiteral("提示: 添加失败！"));
    // The field name tells the page which input the refusal is about.
    return JsonResponse(outcome->ok ? 200 : 422, answer);
}
