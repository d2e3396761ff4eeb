#pragma once

#include <QString>

// The process's date and time formats. The user's desktop settings are never touched: the
// program reads the locale's formats (to remember them) and then formats and parses every
// date and time itself as "yyyy-MM-dd" and "HH:mm:ss".
struct RegionalFormats {
    QString previousShortDate;
    QString previousTimeFormat;
};

// Reads the process locale's short date and time formats.
RegionalFormats GetDateTimeFormat();

inline constexpr const char* kDateFormat = "yyyy-MM-dd";
inline constexpr const char* kTimeFormat = "HH:mm:ss";
inline constexpr const char* kStampFormat = "yyyy-MM-dd HH:mm:ss";
