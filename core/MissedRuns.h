#pragma once
// The runs a roll-forward passes over: how many of value + k*cycle (k >= 0) lie before
// a limit on a weekday the cycle allows, and the first and last of them. Worked out in
// a few steps whatever the gap (a next run in 1899 rolled to today is millions of runs).

#include <array>
#include <cstdint>

namespace tarvimo {

struct TMissedRuns {
    std::int64_t count = 0;
    std::int64_t firstMs = 0;  // both 0 when count is 0
    std::int64_t lastMs = 0;
};

// The runs valueMs + k*minutes*60000 (k >= 0) below endMs whose local weekday is one of
// `days` (Monday first). minutes > 0; nothing for endMs <= valueMs.
TMissedRuns CountMissedRuns(std::int64_t valueMs, std::int32_t minutes, std::int64_t endMs,
                            const std::array<bool, 7>& days);

}  // namespace tarvimo
