#pragma once
// When a scheduler that does not tick every second has to tick next: the first instant at
// which a full tick could do anything (launch a row, move or rewrite a next run, report
// something new). Between two such instants every tick leaves the table as it is and
// reports what the one before reported, so ticking only then launches and writes exactly
// what ticking every second would.

#include <cstdint>
#include <optional>

#include "core/Clock.h"

namespace tarvimo {

class TScheduleTable;
struct TColumnMap;

// The earliest wall-clock time (local milliseconds, as TClock counts) at which a full tick
// of the table could change it: nowMs when one would now (a next run not later than now, or
// one not yet in the tick's canonical text), else the earliest next run of a row the tick
// moves. Nothing when no row ever will, until the table changes. Rows the tick only reports
// (a date or cycle it cannot read) report the same on every tick and need no tick of their own.
std::optional<std::int64_t> NextTickWork(const TScheduleTable& table, const TColumnMap& columns,
                                         std::int64_t nowMs);

// When to tick for a wall-clock time `wakeMs` (nothing: no time of its own), as a UTC instant
// in milliseconds since 1970-01-01, the zone's rules (core/LocalZone.h) turning wall-clock
// time into real time. Never later than `now` + maxSleepMs. When the zone's offset changes
// before the wall clock gets there, the answer is the second before the change (the tick
// after a change forward tells which wall-clock times were skipped by the tick just before
// it), or the change itself when that second is already here; a tick there asks again.
std::int64_t WakeUtcMilliseconds(const TClockReading& now, std::optional<std::int64_t> wakeMs,
                                 std::int64_t maxSleepMs);

// A clock reading as a UTC instant in milliseconds since 1970-01-01.
std::int64_t UtcMillisecondsOf(const TClockReading& reading);

}  // namespace tarvimo
