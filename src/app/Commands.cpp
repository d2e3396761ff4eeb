#include "app/Commands.h"

#include "core/DataFolder.h"

#include <QDir>

void ApplyDataFolderSetting(bool create) {
    const QString dataDir = qEnvironmentVariable("TIMINGPLAY_DATA_DIR");
    if (!dataDir.isEmpty()) {
        if (create)
            MakeDataFolder(dataDir);
        SetDataFolderOverride(QDir(dataDir).absolutePath());
    }
}
