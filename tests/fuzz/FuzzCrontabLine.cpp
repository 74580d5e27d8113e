// The crontab reader on any line, and the rows made of every job it accepts: never more than
// the limit, each with a valid cycle and a next run after now, and together firing at exactly
// cron's times of day, each once, on cron's weekdays.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/CronToRows.h"
#include "cli/CrontabLine.h"
#include "core/Cycle.h"
#include "core/DateTime.h"
#include "core/UpcomingRuns.h"
#include "tests/fuzz/FuzzCheck.h"

using namespace tarvimo;
using namespace tarvimo::cli;
using tarvimo::fuzz::Escaped;

// Takes the input up to its first line end as one crontab line. Refused lines need a reason and
// lines that are not jobs end there. A job is turned into rows, whose firing minutes are marked in
// a map of the day and then compared with the cron fields.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Without a line end, find gives npos and substr takes the whole input.
    const std::string line(text.substr(0, text.find('\n')));
    const TCrontabLine read = ReadCrontabLine(line);
    const std::string detail = "'" + Escaped(line) + "'";
    if (read.kind == TCrontabLine::Kind::Refused) FUZZ_CHECK(!read.reason.empty(), detail + ": no reason");
    if (read.kind != TCrontabLine::Kind::Job) return 0;

    const TCronSchedule& schedule = read.schedule;
    FUZZ_CHECK(schedule.minutes.any() && schedule.hours.any() && schedule.daysOfMonth.any() &&
                   schedule.months.any() && schedule.daysOfWeek.any(),
               detail + ": a field names no value");
    FUZZ_CHECK(!read.command.empty(), detail + ": empty command");
    for (unsigned char c : read.command) FUZZ_CHECK(c >= 32 && c != 127, detail + ": control byte in the command");

    // 16.12.2026 17:50:30, a Wednesday.
    const std::int64_t now = ToMilliseconds(*EncodeDate(2026, 12, 16)) + (17 * 60 + 50) * kMillisecondsPerMinute + 30000;
    const TCronRows rows = RowsForCronSchedule(schedule, now);
    // Exactly one of the two must be empty: either there are rows, or a reason why there are none.
    FUZZ_CHECK(rows.reason.empty() != rows.rows.empty(), detail + ": rows and a reason, or neither");
    FUZZ_CHECK(rows.rows.size() <= kMostRowsPerCronLine, detail + ": too many rows");
    if (rows.rows.empty()) return 0;

    std::bitset<1440> covered;
    for (const TCronRow& row : rows.rows) {
        const std::int32_t step = CycleMinutes(row.cycleText);
        // The step must divide the day, or the times would move from day to day: 1440 % 7 is 5, so
        // a 7 minute cycle would start each day elsewhere. Testing step > 0 first also keeps the
        // remainder from dividing by zero.
        FUZZ_CHECK(step > 0 && 1440 % step == 0, detail + ": cycle '" + row.cycleText + "'");
        FUZZ_CHECK(row.nextRunMs > now, detail + ": next run not after now");
        const int weekday = WeekdayOfMilliseconds(row.nextRunMs);
        FUZZ_CHECK(CycleAllowsWeekday(row.cycleText, weekday), detail + ": next run on a day the cycle leaves out");
        for (int day = 1; day <= 7; ++day) {
            // Weekday 1 is Sunday and sits at index 0. When both day fields are restricted, cron
            // runs if either matches, and a day of the month can fall on any weekday, so every
            // weekday is expected.
            const bool cronDay = schedule.daysOfWeek[day - 1] || (!schedule.dayOfMonthStar && !schedule.dayOfWeekStar);
            FUZZ_CHECK(CycleAllowsWeekday(row.cycleText, day) == cronDay, detail + ": weekdays of '" + row.cycleText + "'");
        }
        // The first firing minute of a day. A next run at 17:55 is minute 1075, and with a step of
        // 15 the offset is 10, so the row covers 10, 25, 40 and so on.
        const int offset = static_cast<int>((row.nextRunMs % kMillisecondsPerDay) / kMillisecondsPerMinute) % step;
        for (int minute = offset; minute < 1440; minute += step) {
            FUZZ_CHECK(!covered[minute], detail + ": two rows fire at minute " + std::to_string(minute));
            covered.set(minute);
        }
    }
    for (int minute = 0; minute < 1440; ++minute) {
        // Compares both ways, so a minute that cron has and the rows miss fails just like an extra
        // one.
        FUZZ_CHECK(covered[minute] == (schedule.hours[minute / 60] && schedule.minutes[minute % 60]),
                   detail + ": minute " + std::to_string(minute) + " of the day differs from cron's");
    }
    return 0;
}
