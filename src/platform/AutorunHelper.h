#pragma once

#include <QString>

// Starting the program with the user's session: an XDG autostart entry AName + ".desktop" in
// the user's autostart folder ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart).
// AKey is the key path of the platform these calls were written for; it is accepted and not
// used.

// Writes (or rewrites) the entry whose Exec line runs AValue, the executable's full path,
// readable by its owner only. False when the folder cannot be created or the entry cannot be
// written. When the entry is refused (a line break or another control character in the path,
// or a link at its place that may not be followed), *refusal gets the reason, naming the path.
bool WriteRegString(const QString& AKey, const QString& AName, const QString& AValue,
                    QString* refusal = nullptr);

// Removes the entry. True when it was removed; false when it did not exist or could not be
// removed.
bool DeleteRegValue(const QString& AKey, const QString& AName);

// The autostart folder as the XDG base directory rules give it (not created here).
QString AutostartFolder();

// The entry's full path for AName.
QString AutostartEntryPath(const QString& AName);
