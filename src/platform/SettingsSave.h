#pragma once

#include "core/storage/Settings.h"

#include <QString>

// The name of the autostart entry and the key path the registration calls still take.
inline const QString kAutorunName = QStringLiteral("veltoTimingPlayMusic");
inline const QString kAutorunKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Run");

// What a save of the settings window's settings came to.
struct SettingsSaveResult {
    bool saved = false;     // the settings file holds them
    QString autorunRefusal; // the autostart entry could not be made: autorun saved as off
    QString error;          // why the settings file could not be written
    Settings stored;        // what was saved (autorun off after a refusal)
};

// Saves what the settings window edits (autorun and the power slots of `wanted`): the
// autostart entry of the program (made or removed), then the settings file. The caller tells
// the engine to re-read its slots (Engine::GetSetting) after a save.
SettingsSaveResult SaveWindowSettings(const Settings& wanted);
