#include "cli/DayTimeCosets.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <unordered_map>

namespace tarvimo::cli {

namespace {

// The 36 divisors of 1440, smallest first: the largest cosets first.
constexpr std::array<int, 36> kSteps = {1,  2,  3,   4,   5,   6,   8,   9,   10,  12,  15,  16,
                                        18, 20, 24,  30,  32,  36,  40,  45,  48,  60,  72,  80,
                                        90, 96, 120, 144, 160, 180, 240, 288, 360, 480, 720, 1440};

// The times are read as a day of `day` minutes (a divisor of 1440) that repeats: a coset's
// step divides it.
bool Inside(const TDayCoset& coset, const TDayTimes& times, int day) {
    for (int minute = coset.offset; minute < day; minute += coset.step) {
        if (!times[minute]) return false;
    }
    return true;
}

// Two cosets meet when their offsets agree modulo the greatest common divisor of their steps.
bool Meet(const TDayCoset& a, const TDayCoset& b) {
    return (a.offset - b.offset) % std::gcd(a.step, b.step) == 0;
}

class TSearch {
public:
    TSearch(const TDayTimes& times, int day, std::size_t mostRows, std::size_t mostNodes)
        : day_(day), left_(times), best_(mostRows + 1), mostNodes_(mostNodes) {
        std::size_t slots = 0;
        for (int step : kSteps) {
            if (day % step != 0) continue;
            steps_.push_back(step);
            slotBase_.push_back(slots);
            slots += static_cast<std::size_t>(step);
        }
        slot_.assign(slots, -1);
    }

    void Run(const std::vector<TDayCoset>& candidates) { Descend(candidates); }
    std::size_t Bound(const std::vector<TDayCoset>& candidates) { return RowsNeeded(candidates); }

    std::optional<std::vector<TDayCoset>> Best() const {
        if (!found_) return std::nullopt;
        return bestRows_;
    }
    std::size_t Nodes() const { return nodes_; }
    bool CutOff() const { return nodes_ > mostNodes_; }

    // A partition found before the search (the greedy one) bounds it from the start.
    void Offer(const std::vector<TDayCoset>& rows) {
        if (rows.size() < best_) Found(rows);
    }

private:
    // `candidates`: every coset inside the minutes left, smallest step first.
    void Descend(const std::vector<TDayCoset>& candidates) {
        if (++nodes_ > mostNodes_) return;
        if (left_.none()) {
            Found(path_);
            return;
        }
        if (path_.size() + 1 >= best_) return;  // one row more at least, and no better than the best
        const auto [seen, fresh] = seen_.try_emplace(left_, path_.size());
        if (!fresh) {
            if (seen->second <= path_.size()) return;
            seen->second = path_.size();
        }

        const std::size_t needed = RowsNeeded(candidates);
        if (path_.size() + needed >= best_) return;
        // The minute with the fewest cosets to join is tried first.
        int chosen = -1;
        for (int minute = 0; minute < day_; ++minute) {
            if (left_[minute] && (chosen < 0 || choices_[minute] < choices_[chosen])) chosen = minute;
        }

        std::vector<TDayCoset> rest;
        for (const TDayCoset& coset : candidates) {
            if (chosen % coset.step != coset.offset) continue;
            rest.clear();
            for (const TDayCoset& other : candidates) {
                if (!Meet(coset, other)) rest.push_back(other);
            }
            for (int minute = coset.offset; minute < day_; minute += coset.step) left_.reset(minute);
            path_.push_back(coset);
            Descend(rest);
            path_.pop_back();
            for (int minute = coset.offset; minute < day_; minute += coset.step) left_.set(minute);
            if (path_.size() + needed >= best_ || CutOff()) return;
        }
    }

    // At least as many rows as the minutes left need: each minute gets a share of a row,
    // such that no coset holds more than one row's worth (a lower bound of the linear
    // programme's dual). A minute's share starts as 1/size of the largest coset it could
    // join, and is then raised as far as every coset it could join allows. Counts the
    // choices of each minute on the way (choices_).
    std::size_t RowsNeeded(const std::vector<TDayCoset>& candidates) {
        // Shares in units of 1/day_ of a row; a coset holds at most day_ of them.
        std::array<std::int32_t, kMinutesPerDay> share{};
        choices_.fill(0);
        for (const TDayCoset& coset : candidates) {
            for (int minute = coset.offset; minute < day_; minute += coset.step) {
                if (share[minute] == 0) share[minute] = coset.step;
                ++choices_[minute];
            }
        }
        slot_.assign(slot_.size(), -1);
        std::vector<std::int32_t> room(candidates.size(), day_);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const TDayCoset& coset = candidates[i];
            slot_[SlotOf(coset)] = static_cast<std::int32_t>(i);
            for (int minute = coset.offset; minute < day_; minute += coset.step) room[i] -= share[minute];
        }
        // Raised in the order of fewest choices first: those are the minutes whose share
        // the fewest cosets hold down.
        std::vector<int> order;
        for (int minute = 0; minute < day_; ++minute) {
            if (left_[minute]) order.push_back(minute);
        }
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return choices_[a] < choices_[b]; });
        std::int64_t total = 0;
        for (int minute : order) {
            std::int32_t raise = day_;
            for (std::size_t k = 0; k < steps_.size() && raise > 0; ++k) {
                const std::int32_t i = slot_[slotBase_[k] + minute % steps_[k]];
                if (i >= 0) raise = std::min(raise, room[i]);
            }
            if (raise > 0) {
                share[minute] += raise;
                for (std::size_t k = 0; k < steps_.size(); ++k) {
                    const std::int32_t i = slot_[slotBase_[k] + minute % steps_[k]];
                    if (i >= 0) room[i] -= raise;
                }
            }
            total += share[minute];
        }
        return static_cast<std::size_t>((total + day_ - 1) / day_);
    }

    std::size_t SlotOf(const TDayCoset& coset) const {
        std::size_t k = 0;
        while (steps_[k] != coset.step) ++k;
        return slotBase_[k] + coset.offset;
    }

    void Found(const std::vector<TDayCoset>& rows) {
        best_ = rows.size();
        bestRows_ = rows;
        found_ = true;
    }

    const int day_;
    std::vector<int> steps_;             // the divisors of day_, smallest first
    std::vector<std::size_t> slotBase_;  // where each step's offsets begin in slot_
    std::vector<std::int32_t> slot_;     // a coset's index among the candidates, or -1
    std::array<std::uint8_t, kMinutesPerDay> choices_{};
    TDayTimes left_;
    bool found_ = false;
    std::size_t best_;  // rows of the best partition found; above the limit until one is
    std::vector<TDayCoset> bestRows_;
    std::vector<TDayCoset> path_;
    std::unordered_map<TDayTimes, std::size_t> seen_;  // minutes left: fewest rows they were reached with
    const std::size_t mostNodes_;
    std::size_t nodes_ = 0;
};

// Largest cosets first, each taken whole while its minutes are all left: a partition, not
// always the fewest.
std::vector<TDayCoset> GreedyCosets(TDayTimes left, int day) {
    std::vector<TDayCoset> rows;
    for (int step : kSteps) {
        if (day % step != 0) continue;
        for (int offset = 0; offset < step && left.any(); ++offset) {
            const TDayCoset coset{offset, step};
            if (!Inside(coset, left, day)) continue;
            for (int minute = offset; minute < day; minute += step) left.reset(minute);
            rows.push_back(coset);
        }
    }
    return rows;
}

// The shortest stretch of the day that the times repeat after.
int Period(const TDayTimes& times) {
    for (int step : kSteps) {
        if (((times << step) | (times >> (kMinutesPerDay - step))) == times) return step;
    }
    return kMinutesPerDay;
}

}  // namespace

TDayCosetSearch FewestDayCosets(const TDayTimes& times, std::size_t mostRows) {
    // Times that repeat every `period` minutes need exactly as many rows as their first
    // `period` minutes do, read as a day of their own. No more: each row there repeats
    // every `period` minutes. No fewer: by the Chinese remainder theorem, the minutes of
    // the day whose remainders modulo 32, 9 and 5 are below the largest powers of 2, 3 and
    // 5 that divide `period` stand one for each minute of that short day, and every row of
    // the whole day meets them in one coset of the short day or not at all.
    const int period = Period(times);
    // Times that all share one remainder modulo `stride` are, less it and divided by it,
    // the times of a day `stride` times shorter, with the same cosets.
    int stride = period, remainder = -1;
    for (int minute = 0; minute < period; ++minute) {
        if (!times[minute]) continue;
        if (remainder < 0) remainder = minute;
        stride = std::gcd(stride, minute - remainder);
    }
    if (remainder < 0) return {std::vector<TDayCoset>{}, 0, false};
    remainder %= stride;
    const int day = period / stride;
    TDayTimes first;
    for (int minute = 0; minute < day; ++minute) first[minute] = times[remainder + minute * stride];
    std::vector<TDayCoset> candidates;
    for (int step : kSteps) {
        if (day % step != 0) continue;
        for (int offset = 0; offset < step; ++offset) {
            if (Inside({offset, step}, first, day)) candidates.push_back({offset, step});
        }
    }

    // Minutes that no coset joins are separate problems: their fewest rows add up. Each is
    // searched on its own, within the rows the others leave it at most.
    std::vector<int> group(static_cast<std::size_t>(day));
    std::iota(group.begin(), group.end(), 0);
    const auto root = [&](int minute) {
        while (group[minute] != minute) minute = group[minute] = group[group[minute]];
        return minute;
    };
    for (const TDayCoset& coset : candidates) {
        for (int minute = coset.offset + coset.step; minute < day; minute += coset.step)
            group[root(minute)] = root(coset.offset);
    }
    struct TPart {
        TDayTimes times;
        std::vector<TDayCoset> candidates;
        std::size_t bound = 0;
    };
    std::vector<TPart> parts;
    std::vector<int> partOf(static_cast<std::size_t>(day), -1);
    for (int minute = 0; minute < day; ++minute) {
        if (!first[minute]) continue;
        int& part = partOf[root(minute)];
        if (part < 0) {
            part = static_cast<int>(parts.size());
            parts.emplace_back();
        }
        parts[part].times.set(minute);
    }
    for (const TDayCoset& coset : candidates) parts[partOf[root(coset.offset)]].candidates.push_back(coset);

    TDayCosetSearch result;
    std::size_t bounds = 0;
    for (TPart& part : parts) {
        part.bound =
            part.candidates.size() == 1 ? 1 : TSearch(part.times, day, mostRows, 0).Bound(part.candidates);
        bounds += part.bound;
    }
    if (bounds > mostRows) return result;
    std::vector<TDayCoset> rows;
    for (TPart& part : parts) {
        bounds -= part.bound;
        if (part.candidates.size() == 1) {
            rows.push_back(part.candidates.front());
            continue;
        }
        const std::size_t mostNodes = kMostSearchNodes - std::min(result.nodes, kMostSearchNodes);
        TSearch search(part.times, day, mostRows - rows.size() - bounds, mostNodes);
        search.Offer(GreedyCosets(part.times, day));
        if (mostNodes > 0) search.Run(part.candidates);
        result.nodes += search.Nodes();
        result.cutOff = result.cutOff || search.CutOff() || mostNodes == 0;
        const std::optional<std::vector<TDayCoset>> found = search.Best();
        if (!found) return result;
        rows.insert(rows.end(), found->begin(), found->end());
    }
    for (TDayCoset& row : rows) row = {remainder + row.offset * stride, row.step * stride};
    std::sort(rows.begin(), rows.end(), [](const TDayCoset& a, const TDayCoset& b) {
        return a.step != b.step ? a.step < b.step : a.offset < b.offset;
    });
    result.cosets = std::move(rows);
    return result;
}

}  // namespace tarvimo::cli
