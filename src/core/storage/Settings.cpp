/*
 * Maps the settings file's sections and keys onto the typed Settings struct and back. ReadSettings
 * parses the file once into an IniSnapshot and reads every field from it, checking links, buffer
 * sizes and the web port so that bad text falls back to a default or to none. WriteSettings and
 * WriteWebSettings gather their keys into one list for IniWriteStrings, so each save is a single
 * replacement of the file. WriteWebSettings and WriteVolume first read what is stored and skip the
 * write when nothing differs. switchKey and timeKey build the slot key names that both reading and
 * writing use.
 */
#include "core/storage/Settings.h"

namespace {

const QString kAudioSection = QStringLiteral("Audio");
const QString kLinksSection = QStringLiteral("Links");
const QString kDatabaseSection = QStringLiteral("Database");
const QString kVolumeKey = QStringLiteral("Volume");

// The stored texts, as the settings window has always written them.
const QString kTrueText = QStringLiteral("-1");
// Written for a slot that is switched off and for Web Enabled when off; an enabled web page is
// written as "1", not kTrueText.
const QString kFalseText = QStringLiteral("0");
// 24-hour time to the second with leading zeros, so a slot at 7:05 is stored as "07:05:00".
const QString kTimeText = QStringLiteral("HH:mm:ss");

// "Shutdown1" / "ShutTime1", "Restart1" / "RestTime1".
QString switchKey(TimedPowerSlot::Action action, int number) {
    // Numbers count from 1, as both callers pass them: the first restart slot gives "Restart1".
    return (action == TimedPowerSlot::Shutdown ? QStringLiteral("Shutdown")
                                               : QStringLiteral("Restart")) +
           QString::number(number);
}

// A slot's time key pairs with its switch key: Shutdown number 3 gives "ShutTime3" beside
// "Shutdown3".
QString timeKey(TimedPowerSlot::Action action, int number) {
    return (action == TimedPowerSlot::Shutdown ? QStringLiteral("ShutTime")
                                               : QStringLiteral("RestTime")) +
           QString::number(number);
}

// Blanks around the text are cut first. fromUserInput turns a bare host such as "example.com" into
// an http URL, and an invalid result becomes an empty QUrl, so callers only need to test for
// empty.
QUrl readLink(const IniSnapshot& file, const QString& key) {
    const QString address = file.readString(kLinksSection, key, QString()).trimmed();
    if (address.isEmpty())
        return {};
    const QUrl url = QUrl::fromUserInput(address);
    return url.isValid() ? url : QUrl();
}

// Kept only when the text is a whole number from 256 to 8192 that is a power of two. frames &
// (frames - 1) clears the lowest set bit, so it is zero only for a power of two: 1024 passes,
// while 1000 gives 1000 & 999 = 992 and so none.
std::optional<int> readBufferFrames(const IniSnapshot& file) {
    bool ok = false;
    const int frames =
        file.readString(kAudioSection, QStringLiteral("BufferFrames"), QString()).toInt(&ok);
    if (!ok || frames < 256 || frames > 8192 || (frames & (frames - 1)) != 0)
        return std::nullopt;
    return frames;
}

// The slots of one action, in their order; false unless there are exactly three.
bool slotsOf(const QList<TimedPowerSlot>& all, TimedPowerSlot::Action action,
             QList<TimedPowerSlot>* found) {
    // Appends without clearing `found`, so each call needs an empty list; four or two slots of the
    // action give false.
    for (const TimedPowerSlot& slot : all) {
        if (slot.action == action)
            found->append(slot);
    }
    return found->size() == kPowerSlotsPerAction;
}

} // namespace

// Three shutdown slots, then three restart slots, all off at 00:00:00: the same order ReadSettings
// builds.
QList<TimedPowerSlot> Settings::defaultPowerSlots() {
    QList<TimedPowerSlot> all;
    for (const auto action : {TimedPowerSlot::Shutdown, TimedPowerSlot::Restart}) {
        for (int i = 0; i < kPowerSlotsPerAction; ++i)
            all.append({action, false, QTime(0, 0, 0)});
    }
    return all;
}

Settings ReadSettings(const QString& fileName) {
    const IniSnapshot file(fileName);
    Settings s;
    s.autorun = file.readBool(kMainSection, QStringLiteral("Autorun"), false);
    // The member initializer already holds the defaults, so the list is emptied and rebuilt from
    // the file; a missing switch reads as off and a missing time as 00:00:00.
    s.powerSlots.clear();
    for (const auto action : {TimedPowerSlot::Shutdown, TimedPowerSlot::Restart}) {
        for (int number = 1; number <= kPowerSlotsPerAction; ++number) {
            s.powerSlots.append(
                {action, file.readBool(kMainSection, switchKey(action, number), false),
                 file.readTime(kMainSection, timeKey(action, number), QTime(0, 0, 0))});
        }
    }

    bool ok = false;
    const quint32 volume =
        file.readString(kAudioSection, kVolumeKey, QString()).trimmed().toUInt(&ok);
    // Set only when the trimmed text is a whole unsigned 32-bit number; "-5" or "50%" leave it
    // none.
    if (ok)
        s.volume = volume;
    s.audioBufferFrames = readBufferFrames(file);
    s.shopLink = readLink(file, QStringLiteral("Shop"));
    s.chatSupportLink = readLink(file, QStringLiteral("ChatSupport"));
    s.qqLink = readLink(file, QStringLiteral("QQ"));
    // Read without trimming and kept as UTF-8 bytes; empty means unset to DatabaseKey.
    s.databaseKey = file.readString(kDatabaseSection, QStringLiteral("DbKey"), QString()).toUtf8();
    const QString central = QStringLiteral("Central");
    s.centralConnInfo = file.readString(central, QStringLiteral("ConnInfo"), QString()).trimmed();
    s.centralZone = file.readString(central, QStringLiteral("Zone"), QString()).trimmed();
    s.centralPlayer = file.readString(central, QStringLiteral("Player"), QString()).trimmed();
    const QString web = QStringLiteral("Web");
    s.webEnabled = file.readBool(web, QStringLiteral("Enabled"), false);
    // A key that is missing (or a file that cannot be read) keeps the default.
    if (const QString address =
            file.readString(web, QStringLiteral("Address"), QString()).trimmed();
        !address.isEmpty())
        s.webAddress = address;
    // Only a missing or blank Port keeps 8080. Text that is not a number, or a number above 65535
    // such as "70000", gives 0.
    if (const QString port = file.readString(web, QStringLiteral("Port"), QString()).trimmed();
        !port.isEmpty()) {
        const uint number = port.toUInt(&ok);
        s.webPort = ok && number <= 65535 ? quint16(number) : 0;
    }
    s.webCertFile = file.readString(web, QStringLiteral("CertFile"), QString()).trimmed();
    s.webKeyFile = file.readString(web, QStringLiteral("KeyFile"), QString()).trimmed();
    return s;
}

bool WriteSettings(const Settings& settings, QString* error, const QString& fileName) {
    QList<TimedPowerSlot> shutdowns, restarts;
    // Refuses before anything is written when either action lacks exactly three slots, so a
    // partial list never reaches the file.
    if (!slotsOf(settings.powerSlots, TimedPowerSlot::Shutdown, &shutdowns) ||
        !slotsOf(settings.powerSlots, TimedPowerSlot::Restart, &restarts)) {
        if (error)
            *error = QStringLiteral("定时关机和定时重启的设置不完整，未保存。");
        return false;
    }
    // The order the settings window has always written them in: a file that lacks them gets
    // them in this order.
    QList<std::pair<QString, QString>> values{
        {QStringLiteral("Autorun"), settings.autorun ? kTrueText : kFalseText}};
    // For each action the three switch keys come before its three time keys: Shutdown1-3,
    // ShutTime1-3, Restart1-3, RestTime1-3. Numbers follow each action's own order within
    // powerSlots.
    for (const QList<TimedPowerSlot>* ofAction : {&shutdowns, &restarts}) {
        for (int i = 0; i < kPowerSlotsPerAction; ++i) {
            const TimedPowerSlot& slot = ofAction->at(i);
            values.append({switchKey(slot.action, i + 1), slot.on ? kTrueText : kFalseText});
        }
        for (int i = 0; i < kPowerSlotsPerAction; ++i) {
            const TimedPowerSlot& slot = ofAction->at(i);
            values.append({timeKey(slot.action, i + 1), slot.time.toString(kTimeText)});
        }
    }
    return IniWriteStrings(kMainSection, values, fileName, error);
}

bool WriteWebSettings(const Settings& settings, QString* error, const QString& fileName) {
    // Compares parsed values rather than texts. A stored Port of "08080" reads as 8080 and causes
    // no rewrite, and a file without [Web] reads as the defaults, so saving the defaults writes
    // nothing.
    const Settings stored = ReadSettings(fileName);
    if (stored.webEnabled == settings.webEnabled && stored.webAddress == settings.webAddress &&
        stored.webPort == settings.webPort && stored.webCertFile == settings.webCertFile &&
        stored.webKeyFile == settings.webKeyFile)
        return true;
    return IniWriteStrings(
        QStringLiteral("Web"),
        {{QStringLiteral("Enabled"), settings.webEnabled ? QStringLiteral("1") : kFalseText},
         {QStringLiteral("Address"), settings.webAddress},
         {QStringLiteral("Port"), QString::number(settings.webPort)},
         {QStringLiteral("CertFile"), settings.webCertFile},
         {QStringLiteral("KeyFile"), settings.webKeyFile}},
        fileName, error);
}

bool WriteVolume(quint32 volume, const QString& fileName) {
    const QString text = QString::number(volume);
    // Compares with the decimal text: a volume of 0x00320032 (50 on each channel) is stored as
    // "3276850".
    if (IniReadString(kAudioSection, kVolumeKey, QString(), fileName) == text)
        return true;
    return IniWriteString(kAudioSection, kVolumeKey, text, fileName);
}
