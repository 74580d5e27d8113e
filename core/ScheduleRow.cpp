/*
 * Turns a cycle's text into its length and a mask of the weekdays it allows.
 */
#include "core/ScheduleRow.h"

#include "core/Cycle.h"
#include "core/DateTime.h"

namespace tarvimo {

TRowCycle ReadRowCycle(std::string_view cycleText) {
    TRowCycle cycle;
    cycle.minutes = CycleMinutes(cycleText);
    cycle.stepMs = std::int64_t{cycle.minutes} * kMillisecondsPerMinute;
    for (int weekday = 1; weekday <= 7; ++weekday) {
        // Tuesday, weekday 3, sets bit 2, value 4.
        if (CycleAllowsWeekday(cycleText, weekday)) cycle.weekdays |= 1u << (weekday - 1);
    }
    return cycle;
}

}  // namespace tarvimo
