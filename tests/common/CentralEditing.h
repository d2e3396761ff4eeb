#pragma once

// The editing services of this process over a player's data folder, as a window of that player
// has them: their changes go through the central server and come back by the player's catch-up.

#include "TestDatabase.h"
#include "TestReporter.h"
#include "central/CentralWriter.h"
#include "core/Clock.h"
#include "core/model/uPlanLists.h"
#include "core/storage/DataFolder.h"
#include "core/storage/SqliteHelper.h"

#include <QString>

// Runs f(lists, reporter) with the central writer of `zone` installed; returns what f returns.
template <class F>
auto WithCentralEditing(const QString& connInfo, const QString& zone, const QString& dataDir, F f) {
    SetDataFolderOverride(dataDir);
    CentralWriter writer(CentralWriterConfig{connInfo, zone, GetDBFileName(kDataDbName),
                                             DatabaseKey(), [](const QString&) {}});
    SetCentralSchedule(&writer);
    PlanLists lists{TestDb()};
    SystemClock clock;
    StderrPrompter prompter;
    TestReporter messages(clock, prompter);
    auto result = f(lists, messages.reporter);
    SetCentralSchedule(nullptr);
    CloseAllDatabases();
    SetDataFolderOverride(QString());
    return result;
}
