#pragma once

#include "core/storage/IniHelper.h"

#include <QByteArray>
#include <QList>
#include <QTime>
#include <QUrl>

#include <optional>

// One timed shutdown or restart of the settings window: when switched on, the command starts
// every day at `time` (to the second).
struct TimedPowerSlot {
    enum Action { Shutdown, Restart };
    Action action = Shutdown;
    bool on = false;
    QTime time = QTime(0, 0, 0);

    friend bool operator==(const TimedPowerSlot&, const TimedPowerSlot&) = default;
};

// Slots of each action: the settings window shows three shutdowns and three restarts.
inline constexpr int kPowerSlotsPerAction = 3;

// Every setting of the settings file, typed. Only Settings.cpp knows the file's keys and the
// texts of their values; a key that is missing or cannot be read gives its default.
struct Settings {
    // [Main]: what the settings window edits (WriteSettings saves these).
    bool autorun = false;
    // Shutdown 1 to 3, then restart 1 to 3: the window's order.
    QList<TimedPowerSlot> powerSlots = defaultPowerSlots();

    // [Audio] Volume: the output's volume as it was left (left channel low word, right high
    // word); none when unset or not a whole number. Saved by WriteVolume.
    std::optional<quint32> volume;
    // [Audio] BufferFrames, set by hand for a sound card that crackles with short buffers:
    // a power of two from 256 to 8192, none otherwise (the output's own choice then).
    std::optional<int> audioBufferFrames;
    // [Links] Shop, ChatSupport, QQ: the web addresses of the main menu's items, set by hand;
    // empty when unset or not an address.
    QUrl shopLink, chatSupportLink, qqLink;
    // [Database] DbKey: the database key set by hand; empty when unset. A secret: never shown.
    QByteArray databaseKey;
    // [Central] ConnInfo, Zone, Player: the central schedule server this engine follows, its
    // zone and its own name there; empty when unset. ConnInfo holds no password (that comes
    // from ~/.pgpass or PGPASSWORD), and is never shown all the same.
    QString centralConnInfo, centralZone, centralPlayer;
    // [Web] Enabled, Address, Port: the web page for the people who keep the plans; off unless
    // Enabled is 1. Address defaults to 127.0.0.1, Port to 8080 (0 when not a port number).
    bool webEnabled = false;
    QString webAddress = QStringLiteral("127.0.0.1");
    quint16 webPort = 8080;
    // [Web] CertFile, KeyFile: the certificate and its private key (PEM) for HTTPS on an address
    // other than loopback; a relative path is taken from the data folder. Empty: the program
    // makes its own.
    QString webCertFile, webKeyFile;

    static QList<TimedPowerSlot> defaultPowerSlots();

    friend bool operator==(const Settings&, const Settings&) = default;
};

// Reads every setting at once (the file is parsed once).
Settings ReadSettings(const QString& fileName = kConfigFileName);

// Saves what the settings window edits: Autorun and the twelve slot keys of [Main], all of
// them, in one replacement of the file (a missing key is added, in the window's order); the
// file's other lines stay byte for byte. `settings.powerSlots` holds three slots of each
// action, shutdowns and restarts each in their own order. On failure the file is as it was and
// `error` (when given) says why, in Chinese; nothing is shown here.
bool WriteSettings(const Settings& settings, QString* error,
                   const QString& fileName = kConfigFileName);

// Saves what the settings window edits of [Web]: Enabled ("1" or "0"), Address, Port, CertFile
// and KeyFile, in one replacement of the file, when any of them reads otherwise now; a file
// that already reads so is left as it is. On failure as WriteSettings.
bool WriteWebSettings(const Settings& settings, QString* error,
                      const QString& fileName = kConfigFileName);

// Saves [Audio] Volume when the file holds another text for it (it is saved at every change
// of the volume). A write refused because of a link is told once through ReportDataNotice.
bool WriteVolume(quint32 volume, const QString& fileName = kConfigFileName);
