#pragma once

#include <QString>

// SDL and its mixer write their own log lines (the disk driver's warnings, for one) straight to
// standard error. The windowless program hands them to its journal writer instead, so that
// every line there is stamped and whole. `write` gets one message at a time.
void RouteSdlLog(void (*write)(const QString& text));
