#pragma once
// Local times as ISO 8601 with the zone's offset, for machine-readable output.

#include <cstdint>
#include <string>

namespace tarvimo::cli {

// "2026-12-17T08:00:00+01:00" for local wall-clock milliseconds since 30.12.1899 00:00;
// ".zzz" after the seconds when they are not whole. A time the clocks skip is given as
// the instant the local zone makes of it.
std::string IsoLocalTime(std::int64_t localMs);

}  // namespace tarvimo::cli
