/*
 * Turns the values of the settings window into the JSON that the web page and the audit trail use,
 * and turns that JSON back into settings. WindowSettingsJson writes autorun and each power slot as
 * an action name, an on flag and a time. WindowSettingsFromJson accepts the same shape only when
 * it lines up slot for slot with Settings::defaultPowerSlots, so a page can switch slots on or off
 * and change their times but cannot add, drop or reorder them. AuditEntryJson writes one audit
 * row.
 */
#include "platform/web/WebAdminJson.h"

#include <QJsonArray>

namespace {

// Times are written and read to the second; a text such as "7:00" or "07:00" does not parse back.
const QString kTimeFormat = QStringLiteral("HH:mm:ss");

QString actionName(TimedPowerSlot::Action action) {
    // Any action other than Shutdown is written as "restart".
    return action == TimedPowerSlot::Shutdown ? QStringLiteral("shutdown")
                                              : QStringLiteral("restart");
}

} // namespace

QJsonObject WindowSettingsJson(const Settings& settings) {
    QJsonArray slotList;
    for (const TimedPowerSlot& slot : settings.powerSlots)
        slotList << QJsonObject{{"action", actionName(slot.action)},
                                {"on", slot.on},
                                {"time", slot.time.toString(kTimeFormat)}};
    return {{"autorun", settings.autorun}, {"powerSlots", slotList}};
}

std::optional<Settings> WindowSettingsFromJson(const QJsonObject& object) {
    const QJsonArray slotList = object.value("powerSlots").toArray();
    const QList<TimedPowerSlot> defaults = Settings::defaultPowerSlots();
    // A missing or non-boolean autorun, or a slot count that differs from the defaults, refuses
    // the whole object. A missing "powerSlots" reads as an empty array and fails the count.
    if (!object.value("autorun").isBool() || slotList.size() != defaults.size())
        return std::nullopt;
    Settings settings;
    settings.autorun = object.value("autorun").toBool();
    // Every field other than autorun and powerSlots stays as a default-constructed Settings has
    // it.
    settings.powerSlots.clear();
    for (qsizetype i = 0; i < slotList.size(); ++i) {
        const QJsonObject slot = slotList.at(i).toObject();
        const QTime time = QTime::fromString(slot.value("time").toString(), kTimeFormat);
        // The action must be the one the default slot at the same position has. A slot list with
        // two entries swapped is refused even if each entry is well formed.
        if (!time.isValid() || !slot.value("on").isBool() ||
            slot.value("action").toString() != actionName(defaults.at(i).action))
            return std::nullopt;
        // The action is copied from the defaults, not from the text; it has already been checked
        // to match.
        settings.powerSlots.append({defaults.at(i).action, slot.value("on").toBool(), time});
    }
    return settings;
}

QJsonObject AuditEntryJson(const AuditEntry& e) {
    // The id goes out as text, in the same way the routes read ids back with toString.
    return {{"id", QString::number(e.id)},
            {"time", e.time},
            {"user", e.user},
            {"address", e.address},
            {"action", e.action},
            {"before", e.before},
            {"after", e.after}};
}
