#pragma once

#include <QString>

// The folder that holds "Data.dll" and "Config.ini": "Data" beside the executable when it
// exists or can be created there, otherwise the user's data folder + "/Data". An installed
// program (see IsSystemProgramFolder) always uses the user's data folder.
QString DataFolder();

// Replaces the data folder for this process (tests, and a fixed folder chosen at start-up).
// An empty text returns to the automatic choice.
void SetDataFolderOverride(const QString& folder);

// True when `programFolder` is a folder of installed programs (bin, sbin, games, lib, libexec
// of /, /usr and /usr/local, or the bin folder of the build's install prefix): no data is ever
// kept there.
bool IsSystemProgramFolder(const QString& programFolder);

// The choice DataFolder() makes for an executable in `programFolder`; `userDataFolder` is the
// fallback. Creates the chosen folder, readable by its owner only.
QString ChooseDataFolder(const QString& programFolder, const QString& userDataFolder);

// Creates a data folder named by hand (TIMINGPLAY_DATA_DIR) the way the automatic one is
// created: owner only. An existing folder is left as it is. True when it exists afterwards.
bool MakeDataFolder(const QString& folder);

// Tells the user about an event of the data files (a file made private, the database file
// gone or replaced, a write refused). Every such notice leaves core here. On another thread than
// the program's own, it is passed to the message center on the program's thread.
void ReportDataNotice(const QString& text);
