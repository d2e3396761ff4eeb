#pragma once

#include <QString>

// Creates `folder` when missing, and its missing parents, each level it makes readable by its
// owner only (0700) whatever the umask. Existing folders keep their modes. True when the folder
// exists afterwards.
bool MakePrivateFolder(const QString& folder);
