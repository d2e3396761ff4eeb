/*
 * Reads the system locale's short date format and long time format, so the program can remember
 * them.
 */
#include "core/model/RegionalFormats.h"

#include <QLocale>

RegionalFormats GetDateTimeFormat() {
    const QLocale locale = QLocale::system();
    return {locale.dateFormat(QLocale::ShortFormat), locale.timeFormat(QLocale::LongFormat)};
}
