/*
 * Converts holidays and day rules between the page's JSON objects and the model's types, in both
 * directions. Reading trims the name, parses dates as yyyy-MM-dd and marks the row enabled
 * whatever the JSON says, so status stays with the separate status command. Writing sends the id
 * as text and the status as its text form, and sends every field of a rule, even the one its kind
 * does not use.
 */
#include "platform/web/WebDayJson.h"

#include "core/model/StoredText.h"
#include "platform/web/WebPlanJson.h"

namespace {

// An empty, missing or malformed value gives an invalid QDate rather than an error, so the
// editors' own checks report it.
QDate dateOf(const QJsonValue& value) {
    return QDate::fromString(value.toString(), QStringLiteral("yyyy-MM-dd"));
}

// These kind names are used both when reading and when writing, so a rule sent out reads back as
// the same kind.
const QString kMakeUp = QStringLiteral("makeUp");
const QString kSpecial = QStringLiteral("special");

} // namespace

Holiday HolidayFromJson(const QJsonObject& json) {
    Holiday holiday;
    holiday.id = RowIdFromJson(json.value("id"));
    // Status is never taken from the JSON; a holiday built here is enabled, and enabling or
    // disabling goes through the status command.
    holiday.status = Status::Enabled;
    holiday.name = json.value("name").toString().trimmed();
    holiday.begin = dateOf(json.value("begin"));
    holiday.end = dateOf(json.value("end"));
    return holiday;
}

QJsonObject HolidayToJson(const Holiday& holiday) {
    return {{"id", QString::number(holiday.id)},
            {"status", StatusText(holiday.status)},
            {"name", holiday.name},
            {"begin", DateText(holiday.begin)},
            {"end", DateText(holiday.end)}};
}

DayRule DayRuleFromJson(const QJsonObject& json) {
    DayRule rule;
    rule.id = RowIdFromJson(json.value("id"));
    rule.status = Status::Enabled;
    rule.name = json.value("name").toString().trimmed();
    // Any kind text other than "special", including a missing or misspelled one, reads as a
    // make-up workday.
    rule.kind = json.value("kind").toString() == kSpecial ? DayRuleKind::SpecialSchedule
                                                          : DayRuleKind::MakeUpWorkday;
    rule.begin = dateOf(json.value("begin"));
    rule.end = dateOf(json.value("end"));
    // Only the input of the kind is kept, as in the window's editor.
    if (rule.kind == DayRuleKind::MakeUpWorkday)
        rule.weekday = json.value("weekday").toInt();
    else
        rule.schedule = ScheduleFromText(json.value("schedule").toString());
    return rule;
}

// Weekday and schedule are both written whatever the kind, so the editor can fill both inputs,
// though DayRuleFromJson reads back only one of them.
QJsonObject DayRuleToJson(const DayRule& rule) {
    return {{"id", QString::number(rule.id)},
            {"status", StatusText(rule.status)},
            {"name", rule.name},
            {"kind", rule.kind == DayRuleKind::SpecialSchedule ? kSpecial : kMakeUp},
            {"begin", DateText(rule.begin)},
            {"end", DateText(rule.end)},
            {"weekday", rule.weekday},
            {"schedule", rule.schedule}};
}
