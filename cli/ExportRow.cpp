#include "cli/ExportRow.h"

#include "core/Cp1252.h"
#include "core/DateTime.h"
#include "core/DesktopLauncher.h"
#include "core/RowPlan.h"
#include "core/ScheduleRow.h"
#include "core/UpcomingRuns.h"

namespace tarvimo::cli {

namespace {

// The bytes are read as unsigned: as signed values, the bytes of a UTF-8 "é" would be negative and
// count as below 32.
bool HasControlCharacter(const std::string& word) {
    for (unsigned char c : word) {
        if (c < 32 || c == 127) return true;
    }
    return false;
}

// An empty word is not plain, because unquoted it would vanish from the line. Bytes outside ASCII
// are not plain either and get quotes.
bool IsPlainShellWord(const std::string& word) {
    if (word.empty()) return false;
    for (unsigned char c : word) {
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view("_@%+=:,./-").find(static_cast<char>(c)) != std::string_view::npos;
        if (!plain) return false;
    }
    return true;
}

}  // namespace

std::string ShellCommandLine(const std::vector<std::string>& words) {
    if (words.size() == 3 && words[0] == "/bin/sh" && words[1] == "-c") return words[2];
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        if (IsPlainShellWord(word)) {
            line += word;
            continue;
        }
        line += '\'';
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        for (char c : word) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += '\'';
    }
    return line;
}

TExportRow PrepareExportRow(const TScheduleTable& table, int row, std::int64_t nowMs, bool named) {
    TExportRow result;
    result.row = row;
    const auto cells = table.ReadCells();
    const TColumnMap columns = ResolveColumns(table);
    // A switched-off row the user names is exported with the times it has when switched on.
    const TScheduleRow value =
        ReadScheduleRow(cells, columns, row, named ? TMarkerReading::Ignored : TMarkerReading::Heeded);
    result.description = Cp1252ToUtf8(value.description);
    const TRowPlan plan = PlanRow(value);
    if (plan != rpRuns) {
        result.reason = RowPlanEnglishReason(plan);
        return result;
    }
    result.options = ReadRowRunOptions(cells, columns, row);
    if (!result.options.unknown.empty()) {
        // Another scheduler would run the row without what the item may ask for.
        std::string items;
        for (const std::string& item : result.options.unknown) {
            if (!items.empty()) items += ", ";
            items += "\"" + Cp1252ToUtf8(item) + "\"";
        }
        result.reason = (result.options.unknown.size() == 1 ? "its option " : "its options ") + items +
                        (result.options.unknown.size() == 1 ? " is" : " are") +
                        " not understood, and an export must do all the row does";
        return result;
    }

    result.words.push_back(Cp1252ToUtf8(value.program));
    for (const std::string& word : SplitCommandLine(value.LaunchParameters())) {
        result.words.push_back(Cp1252ToUtf8(word));
    }
    for (const std::string& word : result.words) {
        if (HasControlCharacter(word)) {
            result.reason = "its program or parameters hold a control character";
            return result;
        }
    }

    TRowTiming timing;
    const TRowCycle cycle = value.Cycle();
    result.cycleMs = cycle.stepMs;
    timing.nextRunMs = value.nextRunMs;
    timing.cycleMinutes = cycle.minutes;
    // days[] runs Monday first; the mask's bit 0 is Sunday.
    for (int day = 0; day < 7; ++day) timing.days[day] = (cycle.weekdays >> ((day + 1) % 7)) & 1u;
    timing.nowMs = nowMs;
    // The tick makes a run in the minute that begins at its next run, and writes the next
    // run back without its seconds: a rule fires at the run's whole minute. A run in this
    // minute is being made now, so the rules start with the minute after. At most two runs
    // fall in this minute or before it: one due at once, and the one its roll lands on.
    const auto minuteOf = [](std::int64_t ms) {
        return ms - ((ms % kMillisecondsPerMinute) + kMillisecondsPerMinute) % kMillisecondsPerMinute;
    };
    const std::int64_t thisMinute = minuteOf(nowMs);
    timing.firstRunMs = 0;
    for (const TUpcomingRun& run : UpcomingRuns(value, FromMilliseconds(nowMs), 3)) {
        const std::int64_t minute = minuteOf(ToMilliseconds(run.when));
        if (minute > thisMinute) {
            timing.firstRunMs = minute;
            break;
        }
    }
    if (timing.firstRunMs == 0) {
        result.reason = "it has no run to come";
        return result;
    }
    const TWeeklyTimes times = WeeklyTimesOf(timing);
    if (!times.reason.empty()) {
        result.reason = times.reason;
        return result;
    }
    result.rules = CalendarRulesOf(times.minutes);
    return result;
}

}  // namespace tarvimo::cli
