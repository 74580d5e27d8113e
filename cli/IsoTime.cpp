/*
 * Splits local milliseconds into date and time, has the C library find the zone's offset at that
 * moment, and prints both as ISO 8601 text.
 */
#include "cli/IsoTime.h"

#include <cstdio>
#include <ctime>

#include "core/DateTime.h"

namespace tarvimo::cli {

std::string IsoLocalTime(std::int64_t localMs) {
    const TDateTimeParts parts = DecodeMilliseconds(localMs);
    std::tm tm{};
    tm.tm_year = parts.year - 1900;
    tm.tm_mon = parts.month - 1;
    tm.tm_mday = parts.day;
    tm.tm_hour = parts.hour;
    tm.tm_min = parts.minute;
    tm.tm_sec = parts.second;
    // Lets mktime work out whether summer time applies on that date; 0 would claim standard time
    // all year.
    tm.tm_isdst = -1;
    const std::time_t instant = std::mktime(&tm);
    std::tm local{};
    // If the conversion fails, the fields in tm are printed instead.
    if (instant == static_cast<std::time_t>(-1) || !localtime_r(&instant, &local)) local = tm;
    const long offset = local.tm_gmtoff / 60;
    char text[64];
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                               local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    if (parts.millisecond != 0)
        length += std::snprintf(text + length, sizeof text - length, ".%03d", parts.millisecond);
    // The sign is written apart from the digits: -210 minutes gives "-03:30", and an offset of -30
    // would otherwise lose its sign in the hour 0.
    std::snprintf(text + length, sizeof text - length, "%c%02ld:%02ld", offset < 0 ? '-' : '+',
                  (offset < 0 ? -offset : offset) / 60, (offset < 0 ? -offset : offset) % 60);
    return text;
}

}  // namespace tarvimo::cli
