// The JSON calls of the plan editing beyond adding, the holidays, the day rules, 校历 and 计划预览.
// Every change goes through the window's editing services with the page's user as the actor.

#include "core/Engine.h"
#include "core/model/DayRuleEditing.h"
#include "core/model/PlanEditing.h"
#include "platform/MusicLength.h"
#include "platform/web/WebDayJson.h"
#include "platform/web/WebDaysSide.h"
#include "platform/web/WebEngineSide.h"
#include "platform/web/WebPlanJson.h"
#include "platform/web/WebRouter.h"

#include <QJsonDocument>

namespace {

const QString kNoAnswerText = QStringLiteral("播放程序没有及时回答，请稍后再试。");

// 503 is the answer whenever onEngine returns nothing, which every route here treats as the player
// not answering.
HttpResponse noAnswer() {
    return ErrorResponse(503, kNoAnswerText);
}

// An editor's outcome: its message, or `failText` where the failure was shown already. A
// refusal of an input is 422, a row that is gone or a statement that failed 409.
HttpResponse outcomeAnswer(const std::optional<EditOutcome>& outcome, const QString& failText) {
    if (!outcome)
        return noAnswer();
    // failText is used only for a failure that carries no message of its own; a success with an
    // empty message keeps it empty.
    const QString message =
        outcome->message.isEmpty() && !outcome->ok ? failText : outcome->message;
    // The status code comes from the outcome alone: ok gives 200, a failure naming a field gives
    // 422, and a failure with EditField::None gives 409.
    const int status = outcome->ok ? 200 : outcome->field != EditField::None ? 422 : 409;
    return JsonResponse(
        status,
        {{"ok", outcome->ok}, {"message", message}, {"field", EditFieldName(outcome->field)}});
}

// A command without an outcome of its own: a failure was shown through the prompter.
HttpResponse doneAnswer(const std::optional<bool>& done) {
    if (!done)
        return noAnswer();
    return *done ? JsonResponse(200, {{"ok", true}})
                 : ErrorResponse(500, QStringLiteral("操作失败，原因见消息。"));
}

HttpResponse noRow() {
    return ErrorResponse(400, QStringLiteral("请先选择一条记录。"));
}

std::optional<Status> statusOf(const QJsonObject& body) {
    // Only a JSON boolean counts, so 1 or "true" give nullopt, which the status commands answer
    // with 400.
    const QJsonValue enabled = body.value("enabled");
    if (!enabled.isBool())
        return std::nullopt;
    return enabled.toBool() ? Status::Enabled : Status::Disabled;
}

} // namespace

std::optional<HttpResponse> WebRouter::daysApi(const HttpRequest& request,
                                               const WebSessions::Session& session) {
    const Role role = session.user.role;
    // The refusal names the session's role, captured by value, so each 403 states which role was
    // denied.
    const auto refused = [role] {
        return ErrorResponse(403,
                             QStringLiteral("您的角色（%1）无权执行此操作。").arg(RoleText(role)));
    };
    const QString& path = request.path;
    // inList("holidays") matches "/api/holidays" and "/api/holidays/delete", but not
    // "/api/holidaysX", because it needs an exact match or a following slash.
    const auto inList = [&](const char* list) {
        return path == QLatin1String("/api/") + QLatin1String(list) ||
               path.startsWith(QLatin1String("/api/") + QLatin1String(list) + QLatin1Char('/'));
    };
    // Needs the trailing slash, so "/api/plans" itself is never handled here; a POST to it returns
    // nullopt below.
    const bool plans = path.startsWith(QLatin1String("/api/plans/"));
    const bool holidays = inList("holidays");
    const bool rules = inList("rules");

    if (request.method == "GET") {
        // A path outside this set gives nullopt, meaning the request is not one of these; the View
        // check comes only after that, so other paths are never refused here.
        const bool mine = path == QLatin1String("/api/plan") ||
                          path == QLatin1String("/api/zones") || holidays || rules ||
                          path == QLatin1String("/api/calendar") ||
                          path == QLatin1String("/api/preview");
        if (!mine)
            return std::nullopt;
        if (!RoleMay(role, AccessAction::View))
            return refused();
        if (path == QLatin1String("/api/plan")) {
            const std::optional<PlanKind> kind = PlanKindFromName(request.query.value("kind"));
            // An id that does not parse becomes 0; an unknown or missing kind is answered 404
            // before the engine is asked.
            const qint64 id = request.query.value("id").toLongLong();
            if (!kind)
                return ErrorResponse(404, QStringLiteral("没有这个计划列表。"));
            const auto values = onEngine<std::optional<QJsonObject>>([k = *kind, id](auto& side) {
                return WebDays::PlanValues(side.engine().reporter(), side.engine().lists(), k, id);
            });
            if (!values)
                return noAnswer();
            // The result is doubly optional: the outer level was checked above for no answer, and
            // an empty inner value means the list no longer holds that id.
            return *values ? JsonResponse(200, {{"plan", **values}})
                           : ErrorResponse(404, QStringLiteral("没有这个计划。"));
        }
        if (path == QLatin1String("/api/zones")) {
            const auto zones = onEngine<QJsonObject>([](WebEngineSide& side) {
                return WebDays::ZoneChoices(side.engine().database(), side.engine().reporter());
            });
            return zones ? JsonResponse(200, *zones) : noAnswer();
        }
        // This is an exact match, so a GET to "/api/holidays/x" passes the mine check but ends in
        // the 404 at the bottom.
        if (path == QLatin1String("/api/holidays") || path == QLatin1String("/api/rules")) {
            const auto list = onEngine<QJsonObject>([holidays](WebEngineSide& side) {
                const PlanLists& lists = side.engine().lists();
                return holidays ? WebDays::HolidayList(lists) : WebDays::RuleList(lists);
            });
            return list ? JsonResponse(200, *list) : noAnswer();
        }
        if (path == QLatin1String("/api/calendar")) {
            const QString month = request.query.value("month");
            // "2024-03" becomes "2024-03-01" and parses; "2024-3" fails and gets 400. An empty
            // month also fails to parse but is allowed, and the month of the engine's current date
            // is shown instead.
            const QDate first =
                QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
            if (!month.isEmpty() && !first.isValid())
                return ErrorResponse(400, QStringLiteral("月份无效。"));
            const auto shown = onEngine<QJsonObject>([first](WebEngineSide& side) {
                // Today comes from the engine's clock inside the call, not from this thread's
                // clock, so the highlighted day and the fallback month agree with the engine.
                const QDate today = side.engine().clock().now().date();
                return WebDays::Month(side.engine().lists(), first.isValid() ? first : today,
                                      today);
            });
            return shown ? JsonResponse(200, *shown) : noAnswer();
        }
        if (path == QLatin1String("/api/preview")) {
            const QString text = request.query.value("date");
            const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
            // The same rule as for the month: an empty date is allowed and falls back to the
            // engine's current date, while a malformed one gets 400.
            if (!text.isEmpty() && !date.isValid())
                return ErrorResponse(400, QStringLiteral("日期无效。"));
            // ListPreview returns the plans with nothing predicted; parts is filled in place by
            // PredictDay below before PreviewJson turns it into the answer.
            auto parts = onEngine<WebDays::PreviewParts>([date](WebEngineSide& side) {
                const QDateTime now = side.engine().clock().now();
                return WebDays::ListPreview(side.engine().lists(),
                                            date.isValid() ? date : now.date(), now);
            });
            if (!parts)
                return noAnswer();
            // The music files are read here, off the engine's thread.
            PredictDay(&parts->day, MusicLengthCache(MusicLengthMs));
            return JsonResponse(200, WebDays::PreviewJson(*parts));
        }
        return ErrorResponse(404, QStringLiteral("没有这个接口。"));
    }

    // Any method other than GET is served only for the three editable lists; everything else
    // returns nullopt.
    if (!plans && !holidays && !rules)
        return std::nullopt;
    // Each list has its own permission, so a POST to "/api/holidays/delete" needs EditHolidays,
    // while every plans command needs EditPlans.
    const AccessAction needed = plans      ? AccessAction::EditPlans
                                : holidays ? AccessAction::EditHolidays
                                           : AccessAction::EditRules;
    if (!RoleMay(role, needed))
        return refused();
    // A body that is not a JSON object reads as an empty object, so every field is then missing
    // and, for any command but add, the id check below answers 400.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    const Actor actor{session.user.name, session.address};
    // "/api/holidays/modify" splits into "", "api", "holidays" and "modify", so index 3 gives
    // "modify"; "/api/holidays" gives "" (add), and "/api/holidays/a/b" gives "a/b", which matches
    // no command and gets 404.
    const QString command = path.section(QLatin1Char('/'), 3); // "", "modify", ...
    const qint64 id = RowIdFromJson(body.value("id"));
    const bool add = command.isEmpty();
    // Every command except add needs a positive id; the id is not used when adding.
    if (!add && id <= 0)
        return noRow();

    if (plans) {
        // The kind is checked before any command, so a bad kind gives 400 even when the command
        // itself is unknown.
        const std::optional<PlanKind> kind = PlanKindFromName(body.value("kind").toString());
        if (!kind)
            return ErrorResponse(400, QStringLiteral("没有这个计划列表。"));
        if (command == QLatin1String("modify")) {
            // The plan and its zones are parsed here, on the request's thread, and copied into the
            // call so the engine's thread only runs the edit.
            return outcomeAnswer(
                onEngine<EditOutcome>([plan = *PlanFromJson(body), zones = PlanZonesFromJson(body),
                                       actor](WebEngineSide& side) {
                    return PlanEditing(side.engine().lists(), actor, side.engine().reporter())
                        .ModifyPlan(plan, zones);
                }),
                QStringLiteral("修改失败！"));
        }
        // Delete and status give only a bool, so doneAnswer can say no more than success or a
        // generic failure.
        if (command == QLatin1String("delete"))
            return doneAnswer(onEngine<bool>([k = *kind, id, actor](WebEngineSide& side) {
                return PlanEditing(side.engine().lists(), actor, side.engine().reporter())
                    .DeletePlan(k, id);
            }));
        if (command == QLatin1String("status")) {
            const std::optional<Status> status = statusOf(body);
            if (!status)
                return ErrorResponse(400, QStringLiteral("请选择启用或禁用。"));
            return doneAnswer(onEngine<bool>([k = *kind, id, s = *status, actor](auto& side) {
                return PlanEditing(side.engine().lists(), actor, side.engine().reporter())
                    .SetPlanStatus(k, id, s);
            }));
        }
        return ErrorResponse(404, QStringLiteral("没有这个接口。"));
    }

    if (holidays) {
        // The holiday is parsed for every command, though delete and status use only the id read
        // earlier.
        const Holiday holiday = HolidayFromJson(body);
        // An empty command means add; add and modify share one engine call that picks the editor
        // method by add, and the failure text follows the same choice.
        if (add || command == QLatin1String("modify"))
            return outcomeAnswer(
                onEngine<EditOutcome>([holiday, add, actor](auto& side) {
                    PlanEditing editing(side.engine().lists(), actor, side.engine().reporter());
                    return add ? editing.AddHoliday(holiday) : editing.ModifyHoliday(holiday);
                }),
                add ? QStringLiteral("添加失败！") : QStringLiteral("修改失败！"));
        if (command == QLatin1String("delete"))
            return doneAnswer(onEngine<bool>([id, actor](WebEngineSide& side) {
                return PlanEditing(side.engine().lists(), actor, side.engine().reporter())
                    .DeleteHoliday(id);
            }));
        if (command == QLatin1String("status")) {
            const std::optional<Status> status = statusOf(body);
            if (!status)
                return ErrorResponse(400, QStringLiteral("请选择启用或禁用。"));
            return doneAnswer(onEngine<bool>([id, s = *status, actor](WebEngineSide& side) {
                return PlanEditing(side.engine().lists(), actor, side.engine().reporter())
                    .SetHolidayStatus(id, s);
            }));
        }
        return ErrorResponse(404, QStringLiteral("没有这个接口。"));
    }

    // Only rule requests get here, since the plans and holidays branches always return.
    const DayRule rule = DayRuleFromJson(body);
    if (add || command == QLatin1String("modify"))
        return outcomeAnswer(onEngine<EditOutcome>([rule, add, actor](WebEngineSide& side) {
                                 // Rules are edited through DayRuleEditing, not PlanEditing, but
                                 // take the same lists, actor and reporter.
                                 DayRuleEditing editing(side.engine().lists(), actor,
                                                        side.engine().reporter());
                                 return add ? editing.AddRule(rule) : editing.ModifyRule(rule);
                             }),
                             add ? QStringLiteral("添加失败！") : QStringLiteral("修改失败！"));
    if (command == QLatin1String("delete"))
        return doneAnswer(onEngine<bool>([id, actor](WebEngineSide& side) {
            return DayRuleEditing(side.engine().lists(), actor, side.engine().reporter())
                .DeleteRule(id);
        }));
    if (command == QLatin1String("status")) {
        const std::optional<Status> status = statusOf(body);
        if (!status)
            return ErrorResponse(400, QStringLiteral("请选择启用或禁用。"));
        return doneAnswer(onEngine<bool>([id, s = *status, actor](WebEngineSide& side) {
            return DayRuleEditing(side.engine().lists(), actor, side.engine().reporter())
                .SetRuleStatus(id, s);
        }));
    }
    return ErrorResponse(404, QStringLiteral("没有这个接口。"));
}
