#pragma once

#include <QString>

// The folder that holds "Data.dll" and "Config.ini": "Data" beside the executable when it
// exists or can be created there, otherwise the user's data folder + "/Data".
QString DataFolder();

// Replaces the data folder for this process (tests, and a fixed folder chosen at start-up).
// An empty text returns to the automatic choice.
void SetDataFolderOverride(const QString& folder);
