// The tick on any table at any clock value: no crash, no hang, and afterwards every
// next-run cell holds either its old text or a canonical "hh:mm" text of a time after the
// clock (the minute of the clock or later, since the text drops the seconds). Nothing
// but next-run and marker cells changes, no row stays marked "*", and a row marked "#"
// or "*" is not touched at all.
//
// Input: the first line is the clock (a date-time text; anything else picks a value
// from the bytes), every further line a table row with tab-separated cells.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Clock.h"
#define TARVIMO_FUZZ_DATE_TEXT
#include "core/DateTime.h"
#include "core/Launcher.h"
#include "core/ScheduleTable.h"
#include "core/SchedulerTick.h"
#include "tests/fuzz/FuzzCheck.h"
#include "tests/support/TickFakes.h"

using namespace tarvimo;
using tarvimo::fuzz::Escaped;

namespace {

constexpr std::int64_t kFirstClockMs = kMillisecondsPerDay;           // 31.12.1899
constexpr std::int64_t kLastClockMs = 2958465 * kMillisecondsPerDay;  // 31.12.9999

std::uint64_t Hash(std::string_view bytes) {
    std::uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    return h;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

class TCheckedStatus final : public TStatusSink {
public:
    void SetStatusText(int panel, std::string_view) override {
        FUZZ_CHECK(panel == 0 || panel == 1, "status panel " + std::to_string(panel));
    }
};

// "dd.mm.yyyyy..." with a year of five digits or more.
bool BeyondYear9999(std::string_view text) {
    if (text.size() < 11 || text[2] != '.' || text[5] != '.') return false;
    std::size_t digits = 0;
    while (6 + digits < text.size() && text[6 + digits] >= '0' && text[6 + digits] <= '9') ++digits;
    return digits >= 5;
}

void CheckAfterTick(const TScheduleTable& before, const TScheduleTable& after, std::int64_t nowMs) {
    FUZZ_CHECK(before.RowCount() == after.RowCount() && before.ColCount() == after.ColCount(),
               "the tick changed the table's size");
    const TColumnMap cols = ResolveColumns(before);
    const std::int64_t nowMinute = nowMs / kMillisecondsPerMinute;
    for (int row = 0; row < after.RowCount(); ++row) {
        const std::string marker = before.GetCell(scMarker, row);
        const bool switchedOff = marker == kMarkerOff || marker == kMarkerRunning;
        for (int col = 0; col < after.ColCount(); ++col) {
            const std::string old = before.GetCell(col, row);
            const std::string now = after.GetCell(col, row);
            if (old == now) continue;
            const std::string where = "row " + std::to_string(row) + " col " + std::to_string(col) + ": '" +
                                      Escaped(old) + "' became '" + Escaped(now) + "'";
            FUZZ_CHECK(row > 0 && !switchedOff, "a cell the tick must leave alone changed, " + where);
            if (col == scMarker) {
                FUZZ_CHECK(now.empty(), "marker after the tick, " + where);
                continue;
            }
            FUZZ_CHECK(col == cols.nextRun, "a cell other than next run or marker changed, " + where);
            std::optional<TScheduleDateTime> value;
            if (!tarvimo::fuzz::IsNextRunText(now, value)) {
                // A cycle can carry a run past 31.12.9999, where the date needs a fifth
                // year digit that no date text reads back; the tick then reports the row.
                FUZZ_CHECK(BeyondYear9999(now), "new next-run text is not canonical, " + where);
                continue;
            }
            FUZZ_CHECK(ToMilliseconds(*value) / kMillisecondsPerMinute >= nowMinute,
                       "new next run lies before the clock's minute " +
                           FormatDateTimeText(FromMilliseconds(nowMs), kClockPattern) + ", " + where);
        }
        FUZZ_CHECK(after.GetCell(scMarker, row) != kMarkerRunning || marker == kMarkerRunning,
                   "row " + std::to_string(row) + " left marked as running");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string_view> lines = SplitLines(input);
    const std::uint64_t bits = Hash(input);

    std::int64_t nowMs = kFirstClockMs + static_cast<std::int64_t>(bits % (kLastClockMs - kFirstClockMs));
    if (!lines.empty()) {
        if (const auto clock = ParseDateTimeText(lines[0])) {
            const std::int64_t ms = ToMilliseconds(*clock) + static_cast<std::int64_t>(bits % 60'000);
            if (ms >= kFirstClockMs && ms < kLastClockMs) nowMs = ms;
        }
    }

    int colCount = 1;
    std::vector<std::vector<std::string_view>> rows;
    for (std::size_t i = 1; i < lines.size() && rows.size() < 200; ++i) {
        std::vector<std::string_view> cells;
        std::string_view line = lines[i];
        for (;;) {
            const std::size_t tab = line.find('\t');
            cells.push_back(line.substr(0, tab));
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        colCount = std::max<int>(colCount, static_cast<int>(cells.size()));
        rows.push_back(std::move(cells));
    }
    TScheduleTable table(std::min(colCount, 64), std::max<int>(1, static_cast<int>(rows.size())));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            table.SetCell(static_cast<int>(c), static_cast<int>(r), rows[r][c]);

    TManualClock clock(FromMilliseconds(nowMs));
    TCheckedStatus status;
    test::TRecordingLauncher launcher;
    TSchedulerTick tick(table, clock, launcher, status);
    tick.HoldOffTicks = 0;
    // A launch succeeds or fails by a bit of the input.
    launcher.during = [&] {
        const std::string program = launcher.launches.back().program;
        const std::string parameters = launcher.launches.back().parameters;
        FUZZ_CHECK(!IsBlankText(program), "launched a blank program");
        FUZZ_CHECK(parameters == TrimText(parameters),
                   "parameters not trimmed: '" + Escaped(parameters) + "'");
    };
    launcher.answer = [&](std::string_view) {
        return ((bits >> ((launcher.launches.size() + 17) % 64)) & 1) != 0;
    };

    // A few ticks: the same instant again, the next second, the end of the minute, a
    // day later.
    static constexpr std::int64_t kSteps[] = {0, 1'000, 58'999, kMillisecondsPerDay};
    for (std::int64_t step : kSteps) {
        nowMs += step;
        if (nowMs >= kLastClockMs) break;
        clock.Set(FromMilliseconds(nowMs));
        TScheduleTable before = table;
        before.SetCellObserver({});
        before.SetStructureObserver({});
        const int launchesBefore = static_cast<int>(launcher.launches.size());
        FUZZ_CHECK(tick.Tick(), "a tick with HoldOffTicks 0 was held off");
        FUZZ_CHECK(static_cast<int>(launcher.launches.size()) - launchesBefore <= table.RowCount() - 1,
                   "too many launches");
        CheckAfterTick(before, table, nowMs);
    }
    return 0;
}
