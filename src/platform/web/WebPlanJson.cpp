#include "platform/web/WebPlanJson.h"

#include <QJsonArray>

namespace {

QTime timeOf(const QJsonValue& value) {
    const QString text = value.toString();
    QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    return t.isValid() ? t : QTime::fromString(text, QStringLiteral("HH:mm"));
}

QDate dateOf(const QJsonValue& value) {
    return QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

std::optional<PlanKind> PlanKindFromName(const QString& name) {
    if (name == QLatin1String("once"))
        return PlanKind::Once;
    if (name == QLatin1String("day"))
        return PlanKind::Day;
    if (name == QLatin1String("week"))
        return PlanKind::Week;
    if (name == QLatin1String("month"))
        return PlanKind::Month;
    return std::nullopt;
}

std::optional<Plan> PlanFromJson(const QJsonObject& json) {
    const std::optional<PlanKind> kind = PlanKindFromName(json.value("kind").toString());
    if (!kind)
        return std::nullopt;
    Plan plan;
    plan.kind = *kind;
    plan.status = Status::Enabled;
    plan.name = json.value("name").toString();
    plan.music = json.value("music").toString();
    plan.schedule = json.value("schedule").toString();
    plan.begin = timeOf(json.value("begin"));
    plan.end = timeOf(json.value("end"));
    switch (plan.kind) {
    case PlanKind::Once:
        plan.playDate = dateOf(json.value("playDate"));
        plan.schedule.clear(); // one-time plans ring whatever the schedule
        break;
    case PlanKind::Day:
        break;
    case PlanKind::Week:
        for (const QJsonValue day : json.value("weekdays").toArray())
            if (const int d = day.toInt(); d >= 1 && d <= 7)
                plan.weekdays |= WeekdayBit(d);
        break;
    case PlanKind::Month: {
        const int day = json.value("monthDay").toInt();
        plan.monthDay = day >= 1 && day <= 31 ? std::uint8_t(day) : 0;
        break;
    }
    }
    plan.unlimited = plan.kind == PlanKind::Once || json.value("unlimited").toBool(true);
    if (!plan.unlimited) {
        plan.limitBegin = dateOf(json.value("limitBegin"));
        plan.limitEnd = dateOf(json.value("limitEnd"));
    }
    return plan;
}
