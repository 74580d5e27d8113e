#pragma once
// Times of day split into the fewest cycles that repeat the same times every day. A cycle
// whose step divides the day's 1440 minutes fires at one coset of that step, every day: its
// offset and every step after it. The fewest disjoint cosets that together are the given
// times are found by an exhaustive search, bounded (kMostSearchNodes).

#include <bitset>
#include <cstddef>
#include <optional>
#include <vector>

namespace tarvimo::cli {

inline constexpr int kMinutesPerDay = 1440;

using TDayTimes = std::bitset<kMinutesPerDay>;

struct TDayCoset {
    int offset = 0;  // the first minute of the day, below step
    int step = 0;    // divides 1440
    bool operator==(const TDayCoset&) const = default;
};

// The search looks at this many partial partitions at most. The hardest lines found (all
// hours but one, five minutes twelve apart: fewest rows 23) take about 15000.
inline constexpr std::size_t kMostSearchNodes = 50000;

struct TDayCosetSearch {
    std::optional<std::vector<TDayCoset>> cosets;  // largest first; nullopt: more than mostRows
    std::size_t nodes = 0;                         // partial partitions the search looked at
    bool cutOff = false;  // kMostSearchNodes reached: the cosets (or none) are the best found
};

// The fewest cosets that are exactly `times`, each minute in one of them, when that is at
// most `mostRows`. Times that repeat within the day, or that share a remainder, are
// searched as a shorter day; minutes no coset joins as separate problems. The search
// drops every partial partition that cannot end below the best one found so far (each
// minute left needs a share of a row that no coset it could join holds more than one of),
// and a set of minutes left that it has seen before with as few rows.
TDayCosetSearch FewestDayCosets(const TDayTimes& times, std::size_t mostRows);

}  // namespace tarvimo::cli
