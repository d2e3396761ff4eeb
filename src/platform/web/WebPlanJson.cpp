/*
 * Converts between the page's JSON and the engine's plan types: plan kinds by name, row ids,
 * plans, zones and the names of the editor's inputs. PlanFromJson reads leniently. It uses
 * PlanKindFromName, RowIdFromJson and the local timeOf and dateOf, and a field that fails to parse
 * stays invalid or empty, so the editor's checks can name it. PlanToJson writes the same field
 * names back, so a plan the page loads can be sent back as it is. PlanKindName and
 * PlanKindFromName are inverses for the four kinds.
 */
#include "platform/web/WebPlanJson.h"

#include "core/model/StoredText.h"

#include <QJsonArray>

namespace {

// Tries seconds first, then falls back to hours and minutes: "08:30" fails "HH:mm:ss" and reads as
// 08:30:00. Any other text, or a value that is not a string, gives an invalid QTime.
QTime timeOf(const QJsonValue& value) {
    const QString text = value.toString();
    QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    return t.isValid() ? t : QTime::fromString(text, QStringLiteral("HH:mm"));
}

// Only the ISO day form is read; anything else, including a missing field, gives an invalid QDate.
QDate dateOf(const QJsonValue& value) {
    return QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The match is exact and case-sensitive, so "Week" or "" give none.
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

// Month falls through to the return after the switch, which also answers for any value outside the
// four kinds.
QString PlanKindName(PlanKind kind) {
    switch (kind) {
    case PlanKind::Once:
        return QStringLiteral("once");
    case PlanKind::Day:
        return QStringLiteral("day");
    case PlanKind::Week:
        return QStringLiteral("week");
    case PlanKind::Month:
        break;
    }
    return QStringLiteral("month");
}

// Text such as "42" gives 42. A non-numeric string, a missing field, or any other type gives 0.
qint64 RowIdFromJson(const QJsonValue& value) {
    if (value.isDouble())
        return value.toInteger();
    bool ok = false;
    const qint64 id = value.toString().toLongLong(&ok);
    return ok ? id : 0;
}

// An unknown or missing kind is the only case that yields none; every other field is taken as it
// reads.
std::optional<Plan> PlanFromJson(const QJsonObject& json) {
    const std::optional<PlanKind> kind = PlanKindFromName(json.value("kind").toString());
    if (!kind)
        return std::nullopt;
    Plan plan;
    plan.kind = *kind;
    plan.id = RowIdFromJson(json.value("id"));
    // The status is always Enabled, whatever the page sent.
    plan.status = Status::Enabled;
    plan.name = json.value("name").toString();
    plan.music = json.value("music").toString();
    plan.schedule = ScheduleFromText(json.value("schedule").toString()); // "常规" is empty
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
        // Only integers 1..7 set a bit, and a non-integer reads as 0 and is skipped: [1, 3, 9]
        // sets Monday and Wednesday only.
        for (const QJsonValue day : json.value("weekdays").toArray())
            if (const int d = day.toInt(); d >= 1 && d <= 7)
                plan.weekdays |= WeekdayBit(d);
        break;
    case PlanKind::Month: {
        const int day = json.value("monthDay").toInt();
        // A day outside 1..31, or a missing one, is stored as 0.
        plan.monthDay = day >= 1 && day <= 31 ? std::uint8_t(day) : 0;
        break;
    }
    }
    // A one-time plan is always unlimited. Other kinds count as unlimited when the page omits the
    // field (toBool(true)), so the limit dates are read only when "unlimited" is explicitly false.
    plan.unlimited = plan.kind == PlanKind::Once || json.value("unlimited").toBool(true);
    if (!plan.unlimited) {
        plan.limitBegin = dateOf(json.value("limitBegin"));
        plan.limitEnd = dateOf(json.value("limitEnd"));
    }
    return plan;
}

// The id is written as text, which RowIdFromJson's string path reads back. The weekday bits come
// out as an ascending array, for example Monday and Friday as [1, 5].
QJsonObject PlanToJson(const Plan& plan) {
    QJsonArray weekdays;
    for (int d = 1; d <= 7; ++d)
        if (plan.weekdays & WeekdayBit(d))
            weekdays << d;
    return {{"kind", PlanKindName(plan.kind)},     {"id", QString::number(plan.id)},
            {"status", StatusText(plan.status)},   {"name", plan.name},
            {"playDate", DateText(plan.playDate)}, {"weekdays", weekdays},
            {"monthDay", plan.monthDay},           {"begin", TimeText(plan.begin)},
            {"end", TimeText(plan.end)},           {"music", plan.music},
            {"unlimited", plan.unlimited},         {"limitBegin", DateText(plan.limitBegin)},
            {"limitEnd", DateText(plan.limitEnd)}, {"schedule", plan.schedule}};
}

// "every": true wins whatever "names" holds. Otherwise empty and repeated names are dropped in
// order, so ["A", "", "A", "B"] gives ["A", "B"]. An object with neither field gives an empty,
// non-every choice.
std::optional<PlanZones> PlanZonesFromJson(const QJsonObject& plan) {
    const QJsonValue zones = plan.value("zones");
    if (!zones.isObject())
        return std::nullopt;
    if (zones["every"].toBool())
        return PlanZones::Every();
    PlanZones chosen;
    for (const QJsonValue name : zones["names"].toArray())
        if (const QString text = name.toString(); !text.isEmpty() && !chosen.names.contains(text))
            chosen.names << text;
    return chosen;
}

QJsonObject PlanZonesToJson(const PlanZones& zones) {
    return {{"every", zones.every}, {"names", QJsonArray::fromStringList(zones.names)}};
}

// EditField::None, and any value outside the listed ones, give the empty string.
QString EditFieldName(EditField field) {
    switch (field) {
    case EditField::Name:
        return QStringLiteral("name");
    case EditField::PlayDate:
        return QStringLiteral("playDate");
    case EditField::Music:
        return QStringLiteral("music");
    case EditField::Times:
        return QStringLiteral("times");
    case EditField::Limits:
        return QStringLiteral("limits");
    case EditField::Dates:
        return QStringLiteral("dates");
    case EditField::Rule:
        return QStringLiteral("rule");
    case EditField::Zones:
        return QStringLiteral("zones");
    case EditField::None:
        break;
    }
    return {};
}
