#pragma once

#include "core/storage/Settings.h"

#include <QTest>

// A slot as a failed comparison prints it ("shutdown on 07:05:00.000"); found by QTest through
// argument-dependent lookup, also for each element of a compared list.
inline char* toString(const TimedPowerSlot& slot) {
    const QString text = (slot.action == TimedPowerSlot::Shutdown ? QStringLiteral("shutdown ")
                                                                  : QStringLiteral("restart ")) +
                         (slot.on ? QStringLiteral("on ") : QStringLiteral("off ")) +
                         slot.time.toString(QStringLiteral("HH:mm:ss.zzz"));
    return QTest::toString(text);
}
