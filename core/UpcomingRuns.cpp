#include "core/UpcomingRuns.h"

#include <cstdint>
#include <limits>
#include <queue>

#include "core/LocalZone.h"
#include "core/ScheduleRow.h"

namespace tarvimo {

namespace {

constexpr std::int64_t kMinute = kMillisecondsPerMinute;

// The last millisecond of 31.12.9999: dates beyond have no text form.
std::int64_t LastRepresentable() {
    const auto last = EncodeDate(9999, 12, 31);
    return last ? ToMilliseconds(*last) + kMillisecondsPerDay - 1
                : std::numeric_limits<std::int64_t>::max() / 4;
}

struct TEntry {
    std::int64_t when;   // when the tick launches it: the order of the list
    std::int64_t shown;  // the next run it belongs to
    int row;
    std::int64_t resume;  // where the row's search goes on after this launch
    std::int64_t step;
    TWeekdayMask mask;
    bool placed = false;  // checked against the zone's skipped wall-clock times
    bool operator>(const TEntry& other) const {
        return when != other.when ? when > other.when : row > other.row;
    }
};

// The row's first launch from `now` on, for a row that runs.
void AddFirstEntry(const TScheduleRow& value, std::int64_t now, std::int64_t limit,
                   std::vector<TEntry>& entries) {
    if (value.plan != rpRuns) return;
    const TRowCycle cycle = value.Cycle();
    if (cycle.weekdays == 0) return;
    const std::int64_t step = cycle.stepMs;
    const int row = value.number;
    // The tick at `from` rolls the value to the first step after now and writes it as
    // "hh:mm"; from then on the row steps from that whole minute.
    const std::int64_t rolled = value.nextRunMs > now
                                    ? value.nextRunMs
                                    : value.nextRunMs + ((now - value.nextRunMs) / step + 1) * step;
    const std::int64_t resume = FloorDiv(rolled, kMinute) * kMinute;
    if (value.nextRunMs <= now && now - value.nextRunMs < kMinute && IsOnAllowedDay(cycle.weekdays, now)) {
        // Due at `from` itself: launched by the very next tick, with every other row
        // due then, in row order.
        entries.push_back({now, value.nextRunMs, row, resume, step, cycle.weekdays, true});
    } else if (const auto first = FirstOnAllowedDay(resume, step, cycle.weekdays, limit)) {
        entries.push_back({*first, *first, row, *first + step, step, cycle.weekdays});
    }
}

std::vector<TUpcomingRun> RunsFrom(std::vector<TEntry> entries, std::size_t count, std::int64_t limit) {
    std::vector<TUpcomingRun> runs;
    std::priority_queue<TEntry, std::vector<TEntry>, std::greater<TEntry>> queue(std::greater<TEntry>{},
                                                                                 std::move(entries));
    while (!queue.empty() && runs.size() < count) {
        TEntry entry = queue.top();
        queue.pop();
        // A run whose wall-clock time the clocks jump over is made by the first tick after
        // the jump, once, and the row goes on from the first step after that moment. The
        // zone is asked only for runs about to be listed, so a long table costs no more.
        if (!entry.placed) {
            entry.placed = true;
            if (const auto end = SkippedWallTimeEnd(entry.when)) {
                entry.resume = entry.when + ((*end - entry.when) / entry.step + 1) * entry.step;
                if (IsOnAllowedDay(entry.mask, *end)) {
                    entry.when = entry.shown = *end;
                    queue.push(entry);
                } else if (const auto next = FirstOnAllowedDay(entry.resume, entry.step, entry.mask, limit)) {
                    queue.push({*next, *next, entry.row, *next + entry.step, entry.step, entry.mask});
                }
                continue;
            }
        }
        runs.push_back({FromMilliseconds(entry.shown), entry.row});
        if (const auto next = FirstOnAllowedDay(entry.resume, entry.step, entry.mask, limit)) {
            entry.when = entry.shown = *next;
            entry.resume = *next + entry.step;
            entry.placed = false;
            queue.push(entry);
        }
    }
    return runs;
}

}  // namespace

std::vector<TUpcomingRun> UpcomingRuns(const TScheduleTable& table, TScheduleDateTime from,
                                       std::size_t count) {
    if (count == 0) return {};
    const TColumnMap columns = ResolveColumns(table);
    const std::int64_t now = ToMilliseconds(from);
    const std::int64_t limit = LastRepresentable();
    std::vector<TEntry> entries;
    {
        const auto cells = table.ReadCells();
        for (int row = 1; row < table.RowCount(); ++row)
            AddFirstEntry(ReadScheduleRow(cells, columns, row), now, limit, entries);
    }
    return RunsFrom(std::move(entries), count, limit);
}

std::vector<TUpcomingRun> UpcomingRuns(const TScheduleRow& row, TScheduleDateTime from, std::size_t count) {
    if (count == 0) return {};
    const std::int64_t limit = LastRepresentable();
    std::vector<TEntry> entries;
    AddFirstEntry(row, ToMilliseconds(from), limit, entries);
    return RunsFrom(std::move(entries), count, limit);
}

}  // namespace tarvimo
