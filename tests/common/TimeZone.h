#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

// Makes both the C library and Qt read local time in the given zone for the rest of this test
// program (each test program is its own process, so nothing needs restoring).
inline void UseTimeZone(const QByteArray& zone) {
    qputenv("TZ", zone);
    tzset();
}
