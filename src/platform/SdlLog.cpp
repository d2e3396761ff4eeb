/*
 * Installs one SDL log output function that turns each SDL message into a single "SDL <PRIORITY>:
 * <text>" line and hands it to the writer given to RouteSdlLog.
 */
#include "platform/SdlLog.h"

#include <SDL2/SDL.h>

namespace {

void (*g_write)(const QString&) = nullptr;

void forward(void*, int, SDL_LogPriority priority, const char* message) {
    static const char* const names[SDL_NUM_LOG_PRIORITIES] = {nullptr, "VERBOSE", "DEBUG",   "INFO",
                                                              "WARN",  "ERROR",   "CRITICAL"};
    // A priority of zero or past the table gets an empty name, so no null entry or out-of-range
    // slot is read.
    const char* name = priority > 0 && priority < SDL_NUM_LOG_PRIORITIES ? names[priority] : "";
    if (g_write)
        g_write(QStringLiteral("SDL %1: %2").arg(QLatin1String(name), QString::fromUtf8(message)));
}

} // namespace

void RouteSdlLog(void (*write)(const QString& text)) {
    g_write = write;
    SDL_LogSetOutputFunction(forward, nullptr);
}
