#pragma once
// The rules of the local time zone (TZ, else the system's), for wall-clock times that a
// daylight-saving change skips.

#include <cstdint>
#include <optional>

namespace tarvimo {

// The zone's offset from UTC, in seconds, at a UTC instant given in milliseconds since
// 1970-01-01.
std::int32_t UtcOffsetSecondsAt(std::int64_t utcMs);

// For a wall-clock time (milliseconds since 30.12.1899 00:00, local) that the clocks jumped
// over when they went forward: the wall-clock time they jumped to, the first to exist after
// it (03:00 for 02:30 on a night when 02:00 became 03:00). Nothing for a time that exists.
std::optional<std::int64_t> SkippedWallTimeEnd(std::int64_t localMs);

}  // namespace tarvimo
