// The converters between crontab lines and schedule rows, without any file.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CalendarText.h"
#include "cli/CronToRows.h"
#include "cli/CrontabLine.h"
#include "cli/DayTimeCosets.h"
#include "cli/ExportOptions.h"
#include "cli/ExportRow.h"
#include "cli/JsonWriter.h"
#include "cli/RowExports.h"
#include "core/Cycle.h"
#include "core/DateTime.h"
#include "core/UpcomingRuns.h"

using namespace tarvimo;
using namespace tarvimo::cli;

namespace {

// The parse result is dereferenced unchecked, so the literals passed in must be dates the parser
// accepts. The milliseconds count wall-clock time: further down, the remainder by a day is used
// directly as the time of day, with no zone offset.
std::int64_t Local(const char* text) {
    return *ParseDateTimeMilliseconds(text);
}

// Wednesday evening.
const std::int64_t kNow = Local("16.12.2026 17:50:30");

// Gives the text a row's next-run cell would hold. A time at midnight comes out as the bare date,
// which is why expected values below read "19.12.2026" beside "19.12.2026 00:45".
std::string Text(std::int64_t ms) {
    return FormatDateTimeText(FromMilliseconds(ms), kNextRunPattern);
}

// One crontab line and what the reader must make of it. How expect is used depends on kind: a
// Job's command must equal it entirely, a refusal's reason must merely contain it, and for Nothing
// it is not looked at.
struct TLineCase {
    const char* line;
    TCrontabLine::Kind kind;
    const char* expect;  // Job: the command; Refused: part of the reason
    // How many minutes, hours and weekdays the read schedule has set, compared for jobs alone.
    // "0-30/10 1-5/2 * * *" gives 4 minutes (0, 10, 20, 30), 3 hours (1, 3, 5) and 7 weekdays.
    std::size_t minutes = 0, hours = 0, weekdays = 0;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of the
// type. Without it a failing case would be shown as raw bytes rather than as its line.
void PrintTo(const TLineCase& c, std::ostream* os) {
    *os << '"' << c.line << '"';
}

class CrontabLineTest : public testing::TestWithParam<TLineCase> {};

// The kind is asserted first because it decides which other fields mean anything: a reason for a
// refused line, a command and a schedule for a job.
TEST_P(CrontabLineTest, ReadsAsCronDoes) {
    const TLineCase& c = GetParam();
    const TCrontabLine line = ReadCrontabLine(c.line);
    ASSERT_EQ(line.kind, c.kind) << c.line << ": " << line.reason;
    if (c.kind == TCrontabLine::Kind::Refused) {
        EXPECT_NE(line.reason.find(c.expect), std::string::npos) << line.reason;
    }
    // Blank and comment lines and refusals end here. Their cases leave the counts at 0, and there
    // is no command to compare.
    if (c.kind != TCrontabLine::Kind::Job) return;
    EXPECT_EQ(line.command, c.expect);
    // Counting set bits checks that different spellings fall on the same value: "0,7" as weekdays
    // names Sunday twice and counts 1, while "SUN-tue" counts 3 and shows that the case of names
    // is ignored.
    EXPECT_EQ(line.schedule.minutes.count(), c.minutes);
    EXPECT_EQ(line.schedule.hours.count(), c.hours);
    EXPECT_EQ(line.schedule.daysOfWeek.count(), c.weekdays);
}

using K = TCrontabLine::Kind;
INSTANTIATE_TEST_SUITE_P(
    Lines, CrontabLineTest,
    testing::Values(
        TLineCase{"0 8,12 * * 1-5 echo hi", K::Job, "echo hi", 1, 2, 5},
        TLineCase{"  */15 * * * *\tlogger 'a  b'", K::Job, "logger 'a  b'", 4, 24, 7},
        TLineCase{"0 0 * * SUN-tue x", K::Job, "x", 1, 1, 3}, TLineCase{"0 0 * * 7 x", K::Job, "x", 1, 1, 1},
        TLineCase{"5 4 * jan-mar 0,7 x", K::Job, "x", 1, 1, 1},
        TLineCase{"0-30/10 1-5/2 * * * x", K::Job, "x", 4, 3, 7},
        TLineCase{"@hourly x y", K::Job, "x y", 1, 24, 7},
        TLineCase{"0 * * * * date +\\%H\\%M", K::Job, "date +%H%M", 1, 24, 7},
        TLineCase{"0 * * * * a\\b", K::Job, "a\\b", 1, 24, 7},
        TLineCase{"0 * * * * x\r", K::Job, "x", 1, 24, 7}, TLineCase{"", K::Nothing, ""},
        TLineCase{"   # 0 * * * * x", K::Nothing, ""}, TLineCase{"@reboot x", K::Refused, "@reboot"},
        TLineCase{"@sometimes x", K::Refused, "unknown shorthand"},
        TLineCase{"PATH=/usr/bin", K::Refused, "environment"},
        TLineCase{"MAILTO = me", K::Refused, "environment"},
        TLineCase{"0 * * * * echo 50%", K::Refused, "unescaped %"},
        // Cron separates fields by blanks or tabs; an unquoted tab in the command
        // separates words as a blank does. Quoted or escaped it belongs to a word.
        TLineCase{"0\t8,12\t*\t*\t1-5\techo\thi", K::Job, "echo hi", 1, 2, 5},
        TLineCase{"0 * * * * a\tb \"c d\" 'e'\t\\\\\tf", K::Job, "a b \"c d\" 'e' \\\\ f", 1, 24, 7},
        TLineCase{"0 * * * * printf 'a\tb'", K::Refused, "a tab (\\x09) inside a quoted or escaped word"},
        TLineCase{"0 * * * * echo \"it's\ta\"", K::Refused, "a tab (\\x09) inside"},
        TLineCase{"0 * * * * echo a\\\tb", K::Refused, "a tab (\\x09) inside"},
        TLineCase{"0 * * * * a\x01"
                  "b",
                  K::Refused, "a control character (\\x01) in the command"},
        TLineCase{"0 * * * * a\rb", K::Refused, "a line break (\\x0d) in the command"},
        TLineCase{"60 * * * * x", K::Refused, "minute"}, TLineCase{"0 24 * * * x", K::Refused, "hour"},
        TLineCase{"0 0 0 * * x", K::Refused, "day-of-month"}, TLineCase{"0 0 * 13 * x", K::Refused, "month"},
        TLineCase{"0 0 * * 8 x", K::Refused, "day-of-week"},
        TLineCase{"5/10 * * * * x", K::Refused, "minute"}, TLineCase{"*/0 * * * * x", K::Refused, "minute"},
        TLineCase{"0 5-1 * * * x", K::Refused, "hour"},
        TLineCase{"0 0 * * monday x", K::Refused, "day-of-week"},
        TLineCase{"0 * * *", K::Refused, "fewer than five"},
        TLineCase{"0 * * * *   ", K::Refused, "no command"}));

// Cron time fields with the schedule rows they must become, in order. An empty list of rows means
// the schedule must be refused, and reason then holds a part of the message.
struct TRowsCase {
    const char* fields;
    std::vector<std::pair<const char*, const char*>> rows;  // next run, cycle
    // The empty default is found in any string, so for convertible schedules the search for the
    // reason passes by itself. The test's second check is what demands that no reason was given.
    const char* reason = "";
};

void PrintTo(const TRowsCase& c, std::ostream* os) {
    *os << '"' << c.fields << '"';
}

class CronToRowsTest : public testing::TestWithParam<TRowsCase> {};

TEST_P(CronToRowsTest, FewestRowsWithCronsTimes) {
    const TRowsCase& c = GetParam();
    // The reader refuses a line without a command, so a dummy one is added to the bare time
    // fields. The shorthands such as "@daily" need it just the same.
    const TCrontabLine line = ReadCrontabLine(std::string(c.fields) + " cmd");
    ASSERT_EQ(line.kind, K::Job) << line.reason;
    const TCronRows result = RowsForCronSchedule(line.schedule, kNow);
    EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    // Ties the two results together: a reason is given exactly when no rows are expected, so
    // neither a silent refusal nor rows with a complaint can pass.
    EXPECT_EQ(result.reason.empty(), c.rows.size() > 0) << result.reason;
    std::vector<std::pair<std::string, std::string>> got, want;
    for (const TCronRow& row : result.rows) got.emplace_back(Text(row.nextRunMs), row.cycleText);
    // The expected texts are copied into strings so that the comparison looks at characters rather
    // than at pointers. As vectors are compared, the order of the rows counts too.
    for (const auto& [next, cycle] : c.rows) want.emplace_back(next, cycle);
    EXPECT_EQ(got, want);
}

constexpr const char* kWorkdays = "Montag Dienstag Mittwoch Donnerstag Freitag";
const std::string kEveryDay = "Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag";
// Built from kEveryDay, so it has to stay below it: strings at namespace scope are initialised in
// the order in which they are defined.
const std::string kDaily = "1 Tag " + kEveryDay;

INSTANTIATE_TEST_SUITE_P(
    Schedules, CronToRowsTest,
    testing::Values(
        TRowsCase{"0 8,12 * * 1-5",
                  {{"17.12.2026 08:00", "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag"},
                   {"17.12.2026 12:00", "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag"}}},
        TRowsCase{"*/15 * * * *",
                  {{"16.12.2026 18:00",
                    "15 Minuten Montag Dienstag Mittwoch Donnerstag Freitag "
                    "Samstag Sonntag"}}},
        TRowsCase{"45 */3 * * *",
                  {{"16.12.2026 18:45",
                    "3 Stunden Montag Dienstag Mittwoch Donnerstag Freitag "
                    "Samstag Sonntag"}}},
        TRowsCase{"*/45 * * * 6",
                  {{"19.12.2026", "1 Stunde Samstag"}, {"19.12.2026 00:45", "1 Stunde Samstag"}}},
        TRowsCase{"0 0 * * 0", {{"20.12.2026", "1 Tag Sonntag"}}},
        TRowsCase{"@daily",
                  {{"17.12.2026", "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag"}}},
        // Either-or: every day of the month is named, so every day runs.
        TRowsCase{"0 0 1-31 * 1",
                  {{"17.12.2026",
                    "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag "
                    "Sonntag"}}},
        TRowsCase{"0 0 1-31 * *",
                  {{"17.12.2026",
                    "1 Tag Montag Dienstag Mittwoch Donnerstag Freitag Samstag "
                    "Sonntag"}}},
        TRowsCase{"*/5 9-17 * * *", {}, "needs more than 24 rows"},
        TRowsCase{"0 0 1 * *", {}, "days of the month"}, TRowsCase{"@monthly", {}, "days of the month"},
        TRowsCase{"0 0 1 * 1", {}, "either"}, TRowsCase{"0 0 * 6 *", {}, "months"}));

// Checked by the times the rows fire at, not by their texts, so another choice of rows passes as
// long as it is equally small and fires at the same times.
struct TFewestCase {
    const char* fields;
    std::size_t rows;  // the fewest that fire exactly cron's times
};

void PrintTo(const TFewestCase& c, std::ostream* os) {
    *os << '"' << c.fields << '"';
}

class FewestRowsTest : public testing::TestWithParam<TFewestCase> {};

// As few rows as there can be, each firing at one coset of its cycle every day on cron's
// weekdays, together at each of cron's times once.
TEST_P(FewestRowsTest, RowsFireAtCronsTimesEachOnce) {
    const TFewestCase& c = GetParam();
    const TCronSchedule schedule = ReadCrontabLine(std::string(c.fields) + " cmd").schedule;
    const TCronRows result = RowsForCronSchedule(schedule, kNow);
    ASSERT_EQ(result.reason, "");
    EXPECT_EQ(result.rows.size(), c.rows);
    // How often the rows together fire at each minute of the day. Counting rather than marking
    // lets a minute served by two rows show up as 2.
    std::vector<int> fired(1440, 0);
    for (const TCronRow& row : result.rows) {
        const std::int32_t step = CycleMinutes(row.cycleText);
        // The assertion also guards the code after it: a step of 0 would divide by zero and never
        // advance the loop. A step that divides 1440 hits the same minutes every day, so a single
        // day stands for all of them.
        ASSERT_TRUE(step > 0 && 1440 % step == 0) << row.cycleText;
        EXPECT_GT(row.nextRunMs, kNow);
        // The cycle numbers weekdays from 1 and the schedule's bits from 0, hence the index one
        // lower. Each row must carry the full set of weekdays by itself.
        for (int weekday = 1; weekday <= 7; ++weekday)
            EXPECT_EQ(CycleAllowsWeekday(row.cycleText, weekday), schedule.daysOfWeek[weekday - 1])
                << row.cycleText;
        // The remainder by the step leads back from the next run to the row's earliest minute in
        // the day. A next run at 18:45 every 3 hours is minute 1125, and 1125 % 180 = 45, so the
        // row fires at 00:45, 03:45 and so on.
        const int first =
            static_cast<int>(row.nextRunMs % kMillisecondsPerDay / kMillisecondsPerMinute) % step;
        for (int minute = first; minute < 1440; minute += step) ++fired[minute];
    }
    for (int minute = 0; minute < 1440; ++minute) {
        // Wants exactly one firing where both hour and minute are set and none elsewhere, so
        // missing, extra and doubled times all fail here.
        ASSERT_EQ(fired[minute], schedule.hours[minute / 60] && schedule.minutes[minute % 60] ? 1 : 0)
            << "minute " << minute << " of the day";
    }
}

// The case with 24 rows sits right at the limit beyond which the conversion refuses. In the case
// of three cycles the minutes are 4 + 6 + 10 = 20 in number and listed by cycle, so the search has
// to find the grouping from the set alone.
INSTANTIATE_TEST_SUITE_P(
    Lines, FewestRowsTest,
    testing::Values(TFewestCase{"* * * * *", 1}, TFewestCase{"*/15 * * * *", 1},
                    // Every minute but one: one row for each prime factor of 60 less one, 8.
                    TFewestCase{"0-58 * * * *", 8}, TFewestCase{"1-59 * * * *", 8},
                    TFewestCase{"0-50 * * * *", 24}, TFewestCase{"3-57 * * * MON-FRI", 18},
                    // Every 15, 10 and 6 minutes from 0, 1 and 2: three cycles that meet nowhere.
                    TFewestCase{"0,15,30,45,1,11,21,31,41,51,2,8,14,20,26,32,38,44,50,56 * * * *", 3},
                    // The hardest line found for the search: all hours but one.
                    TFewestCase{"9,21,33,45,57 0-4,6-23 * * *", 23}, TFewestCase{"30 9-17 * * *", 9}));

// However many rows the times need, the search ends after its bound, and what it gives
// then is still a partition of exactly the times.
TEST(DayTimeCosetsTest, SearchStopsAtItsBoundWithAPartitionStill) {
    // Even minutes in all hours but 5 and 13, which makes 22 * 30 = 660 times. The two gaps break
    // up the longer regular patterns and keep the search busy.
    const TCronSchedule schedule = ReadCrontabLine("*/2 0-4,6-12,14-23 * * * x").schedule;
    TDayTimes times;
    for (int minute = 0; minute < kMinutesPerDay; ++minute)
        times[minute] = schedule.hours[minute / 60] && schedule.minutes[minute % 60];
    const TDayCosetSearch search = FewestDayCosets(times, kMinutesPerDay);
    // Makes sure the case really reaches the bound. Should the search finish before it, the checks
    // below would no longer test what a search that was cut off returns.
    EXPECT_TRUE(search.cutOff);
    // The count may pass the bound by one, for the node at which the search notices that it has to
    // stop.
    EXPECT_LE(search.nodes, kMostSearchNodes + 1);
    ASSERT_TRUE(search.cosets);
    TDayTimes fired;
    // Each coset is walked from its offset to the end of the day. A minute that is already set
    // means that two cosets overlap, and the comparison after the loop finds minutes left out or
    // added.
    for (const TDayCoset& coset : *search.cosets) {
        for (int minute = coset.offset; minute < kMinutesPerDay; minute += coset.step) {
            EXPECT_FALSE(fired[minute]) << minute;
            fired.set(minute);
        }
    }
    EXPECT_EQ(fired, times);
}

// The pause from 17:30 to 09:30 lasts 16 hours. A row firing twice or more a day has gaps of at
// most 12 hours and would fire within that pause, so each of the nine times needs a daily row of
// its own.
TEST(CronToRowsTest, NineHoursAMorningAreNineDailyRows) {
    const TCronRows result = RowsForCronSchedule(ReadCrontabLine("30 9-17 * * * x").schedule, kNow);
    // Asserted rather than expected, because front and back may not be called on an empty vector.
    ASSERT_EQ(result.rows.size(), 9u);
    EXPECT_EQ(Text(result.rows.front().nextRunMs), "17.12.2026 09:30");
    // Even the latest time, 17:30, has passed at 17:50:30, so all nine rows begin on the next day,
    // and they come in order of time.
    EXPECT_EQ(Text(result.rows.back().nextRunMs), "17.12.2026 17:30");
}

// A table with the captions and one row.
TScheduleTable OneRow(const std::string& marker, const std::string& program, const std::string& next,
                      const std::string& cycle, const std::string& parameters = "") {
    // Six columns by two rows: row 0 takes the captions and row 1 the data, which is why the
    // callers ask for row 1. The cells are filled by position, so their order must follow the
    // columns.
    TScheduleTable table(6, 2);
    table.WriteCaptions();
    const std::string cells[] = {marker, "Sicherung", program, next, cycle, parameters};
    for (int col = 0; col < 6; ++col) table.SetCell(col, 1, cells[col]);
    return table;
}

// A table row to export and its expected crontab time fields, one entry for each calendar rule. No
// entries means that the row must be refused with a reason.
struct TExportCase {
    const char* marker;
    const char* next;
    std::string cycle;
    std::vector<std::string> lines;  // crontab time fields
    const char* reason = "";
    // Passed on to PrepareExportRow. A row marked "#" counts as switched off and is refused,
    // unless this is true: the last two cases differ in nothing else.
    bool named = false;
};

void PrintTo(const TExportCase& c, std::ostream* os) {
    *os << '"' << c.marker << "\" \"" << c.next << "\" \"" << c.cycle << '"';
}

class ExportRowTest : public testing::TestWithParam<TExportCase> {};

// A row either becomes rules that fire at its own times or gives a reason and no rules. An
// approximation, such as rules that begin days too early, has to be refused.
TEST_P(ExportRowTest, ExactOrNotAtAll) {
    const TExportCase& c = GetParam();
    const TExportRow row =
        PrepareExportRow(OneRow(c.marker, "/usr/bin/backup", c.next, c.cycle), 1, kNow, c.named);
    EXPECT_NE(row.reason.find(c.reason), std::string::npos) << row.reason;
    EXPECT_EQ(row.reason.empty(), !c.lines.empty()) << row.reason;
    std::vector<std::string> lines;
    // The rules are compared in crontab notation because it is short and unambiguous. Their order
    // counts, and a cycle with different hours on each weekday lists its rules from Monday on.
    for (const TCalendarRule& rule : row.rules) lines.push_back(CronFieldsOf(rule));
    EXPECT_EQ(lines, c.lines);
}

// A cycle can become calendar rules if it divides the week's 168 hours. 5 hours leave a remainder
// of 3 and are refused, 7 hours go in 24 times. Started on Thursday at 00:00 they give Thursday 0,
// 7, 14, 21 and Friday 4, 11, 18. The weekend's runs drop out but the count goes on through them,
// so Monday has 2, 9, 16, 23. Seconds in the next run are dropped: 18:05:40 every 15 minutes
// becomes "5-59/15".
INSTANTIATE_TEST_SUITE_P(
    Rows, ExportRowTest,
    testing::Values(
        TExportCase{"", "17.12.2026 08:00", std::string("1 Tag ") + kWorkdays, {"0 8 * * 1-5"}},
        TExportCase{"", "16.12.2026 18:00", "15 Minuten " + kEveryDay, {"*/15 * * * *"}},
        TExportCase{"", "16.12.2026 18:05:40", "15 Minuten " + kEveryDay, {"5-59/15 * * * *"}},
        TExportCase{"", "16.12.2026 18:00", "1 Stunde Samstag Sonntag", {"0 * * * 0,6"}},
        TExportCase{"", "21.12.2026 08:00", "1 Woche Montag", {"0 8 * * 1"}},
        TExportCase{"", "17.12.2026 00:00", "1 Woche Donnerstag", {"0 0 * * 4"}},
        // Every 7 hours on workdays repeats weekly: each weekday has its own hours.
        TExportCase{"",
                    "17.12.2026 00:00",
                    std::string("7 Stunden ") + kWorkdays,
                    {"0 2-23/7 * * 1", "0 6-23/7 * * 2", "0 3-23/7 * * 3", "0 */7 * * 4", "0 4-23/7 * * 5"}},
        TExportCase{"", "17.12.2026 08:00", "7 Tage Donnerstag", {"0 8 * * 4"}},
        TExportCase{"", "17.12.2026 08:00", "5 Stunden " + kEveryDay, {}, "5 hour(s) does not divide a week"},
        TExportCase{"", "17.12.2026 08:00", "3 Tage " + kEveryDay, {}, "does not divide a week"},
        TExportCase{"", "21.12.2026 08:00", "2 Wochen Montag", {}, "does not divide a week"},
        TExportCase{"",
                    "01.01.2027 08:00",
                    "1 Monat " + kEveryDay,
                    {},
                    "1 month(s) of 30 days does not divide a week"},
        TExportCase{"",
                    "20.12.2026 08:00",
                    kDaily,
                    {},
                    "its first run lies later than the calendar rule's: 20.12.2026 08:00 instead of "
                    "17.12.2026 08:00"},
        // Due this very minute: the rule goes on from the next day.
        TExportCase{"", "16.12.2026 17:50", kDaily, {"50 17 * * *"}},
        // Due with seconds: made in this minute too, so the rule goes on from the next day.
        TExportCase{"", "16.12.2026 17:50:10", kDaily, {"50 17 * * *"}},
        TExportCase{"", "17.12.2026 08:00", "1 Tag", {}, "names no weekday"},
        TExportCase{"", "17.12.2026 08:00", "zwei Tage Montag", {}, "cycle is invalid"},
        TExportCase{"#", "17.12.2026 08:00", kDaily, {}, "switched off"},
        TExportCase{"#", "17.12.2026 08:00", kDaily, {"0 8 * * *"}, "", true}));

// Every cycle that divides a week, on a few sets of weekdays: the calendar rules, expanded
// minute by minute over eight days, fire at exactly the launches the scheduler lists, and no
// minute falls under two rules.
TEST(ExportRowTest, RulesOfEveryWeeklyCycleFireAtTheListedLaunches) {
    const char* daySets[] = {"Montag Dienstag Mittwoch Donnerstag Freitag Samstag Sonntag",
                             "Montag Dienstag Mittwoch Donnerstag Freitag", "Samstag Sonntag", "Mittwoch"};
    // Eight days are more than one full week, so the place where the weekly pattern starts over is
    // covered as well.
    const std::int64_t end = kNow + 8 * kMillisecondsPerDay;
    // Cut down to the full minute, since rules know no seconds. The scan below starts one minute
    // later, at 17:51, because a time in the current minute belongs to the past for both sides.
    const std::int64_t nowMinute = kNow - kNow % kMillisecondsPerMinute;
    for (int step = 1; step <= kMinutesPerWeek; ++step) {
        // Leaves the 72 divisors of 10080 minutes, from every minute to once a week. With four
        // sets of weekdays that makes 288 rows to compare.
        if (kMinutesPerWeek % step != 0) continue;
        for (const char* days : daySets) {
            // A next run long past, 37 minutes into a day: the scheduler rolls it forward.
            const std::string cycle = std::to_string(step) + " Minuten " + days;
            const TScheduleTable table = OneRow("", "/bin/true", "01.01.2024 00:37", cycle);
            const TExportRow row = PrepareExportRow(table, 1, kNow, false);
            std::vector<std::int64_t> listed;
            // The limit of 11521 is one more than the minutes in eight days, so even a cycle of
            // one minute is listed in full. Launches at or after the end are then dropped to match
            // the span of the scan.
            for (const TUpcomingRun& run : UpcomingRuns(table, FromMilliseconds(kNow), 8 * 1440 + 1)) {
                if (ToMilliseconds(run.when) < end) listed.push_back(ToMilliseconds(run.when));
            }
            // Happens for example with 10080 minutes and "Mittwoch": 01.01.2024 was a Monday, so a
            // weekly step from there lands on Mondays and no launch is ever allowed. Such a row
            // must be refused rather than exported without rules.
            if (listed.empty()) {
                EXPECT_NE(row.reason, "") << cycle;  // never on one of its weekdays
                continue;
            }
            ASSERT_EQ(row.reason, "") << cycle;
            std::vector<std::int64_t> fired;
            for (std::int64_t when = nowMinute + kMillisecondsPerMinute; when < end;
                 when += kMillisecondsPerMinute) {
                // Minutes are counted through the week, so the three fields come from one number:
                // 1530 is day 1 (1530 / 1440), hour 1 (90 / 60) and minute 30.
                const int minute = MinuteOfWeek(when);
                int rules = 0;
                for (const TCalendarRule& rule : row.rules) {
                    rules += rule.days[minute / 1440] && rule.hours[minute % 1440 / 60] &&
                             rule.minutes[minute % 60];
                }
                // Each rule becomes a line or job of its own in the targets, so a minute covered
                // by two rules would start the program twice.
                ASSERT_LE(rules, 1) << cycle;
                if (rules == 1) fired.push_back(when);
            }
            EXPECT_EQ(fired, listed) << cycle;
        }
    }
}

// Whether a rule whose first time the clocks skip is exported must not depend on whether
// that night comes before the row's next run of the same day: the row makes such a run
// right after the change, the target by its own rules.
TEST(ExportRowTest, SkippedSpringTimeIsAcceptedAtAnyHourOfExport) {
    setenv("TZ", "Europe/Berlin", 1);  // 29.03.2026 02:00 became 03:00
    // The C library has to be told to read the changed TZ, as not all of its time functions look
    // at it by themselves.
    tzset();
    struct TCase {
        const char* cycle;
        const char* next;
        const char* line;
    };
    // Each case has a time inside the skipped hour from 02:00 to 03:00: 02:30, 02:05 and its
    // followers, and 02:00. The weekly row allows all weekdays but counts from 07.01.2024, a
    // Sunday, so its rule names Sunday alone, the day of the change.
    const TCase cases[] = {{"1 Tag", "01.01.2024 02:30", "30 2 * * *"},
                           {"15 Minuten", "01.01.2024 00:05", "5-59/15 * * * *"},
                           {"1 Woche", "07.01.2024 02:00", "0 2 * * 0"}};
    for (const TCase& c : cases) {
        const std::string cycle = std::string(c.cycle) + " " + kEveryDay;
        // For the daily row at 02:30 these are three situations: a regular run still comes before
        // the change, the skipped time is the next one, and the change is 40 seconds away. The
        // result must be the same in all of them.
        for (const char* now : {"28.03.2026 01:00:20", "28.03.2026 12:00:20", "29.03.2026 01:59:20"}) {
            const TExportRow row =
                PrepareExportRow(OneRow("", "/bin/true", c.next, cycle), 1, Local(now), false);
            ASSERT_EQ(row.reason, "") << c.cycle << " at " << now;
            ASSERT_EQ(row.rules.size(), 1u);
            EXPECT_EQ(CronFieldsOf(row.rules[0]), c.line) << c.cycle << " at " << now;
        }
    }
}

// One row is split into words once, and each target then quotes those words by its own rules. The
// parameters therefore combine a blank, a percent sign, a dollar sign and a double quote.
TEST(RowExportsTest, CommandsKeepTheirWordsInEveryTarget) {
    TExportRow row = PrepareExportRow(OneRow("", "/usr/bin/printf", "17.12.2026 08:00",
                                             std::string("1 Tag ") + kWorkdays, "'50% of $HOME' \"a\\\"b\""),
                                      1, kNow, false);
    ASSERT_EQ(row.reason, "");
    EXPECT_EQ(row.words, (std::vector<std::string>{"/usr/bin/printf", "50% of $HOME", "a\"b"}));
    // Cron turns a bare % into a line break even inside quotes, so it is written \%. The single
    // quotes keep the shell from expanding $HOME. The line breaks at both ends of the text
    // searched for prove that it is a whole line.
    EXPECT_NE(CrontabLinesOf(row, "").find("\n0 8 * * 1-5 /usr/bin/printf '50\\% of $HOME' 'a\"b'\n"),
              std::string::npos)
        << CrontabLinesOf(row, "");

    const auto units = SystemdUnitsOf(row, "Europe/Berlin");
    // Asserted before the units are indexed: the timer with the schedule comes first, the service
    // with the command second.
    ASSERT_EQ(units.size(), 2u);
    EXPECT_EQ(units[0].name, "tarvimo-row-1.timer");
    EXPECT_NE(units[0].text.find("\nOnCalendar=Mon..Fri *-*-* 08:00:00 Europe/Berlin\n"), std::string::npos);
    EXPECT_NE(units[0].text.find("\nPersistent=false\n"), std::string::npos);
    // No variable expansion (":"), so '$' stays itself; '%' is doubled for the specifiers.
    EXPECT_NE(units[1].text.find("\nExecStart=:\"/usr/bin/printf\" \"50%% of $HOME\" \"a\\\"b\"\n"),
              std::string::npos)
        << units[1].text;

    const std::string jobs = CronJobsOf(row, "Europe/Berlin", "debian:12");
    EXPECT_NE(jobs.find("  schedule: \"0 8 * * 1-5\"\n  timeZone: \"Europe/Berlin\"\n"), std::string::npos)
        << jobs;
    // Kubernetes reads "$$" as '$' and expands "$(NAME)": every '$' is doubled.
    EXPECT_NE(jobs.find("command: [\"/usr/bin/printf\", \"50% of $$HOME\", \"a\\\"b\"]"), std::string::npos)
        << jobs;

    // What the import writes comes back as the shell line itself.
    row.words = {"/bin/sh", "-c", "tar czf /tmp/x.tgz ~ && echo 'it''s done'"};
    // A row that runs "/bin/sh -c" with one text already holds a shell line, and cron hands its
    // command to a shell anyway. Writing the text unquoted lets an imported line survive the round
    // trip.
    EXPECT_NE(CrontabLinesOf(row, "").find(" * * 1-5 tar czf /tmp/x.tgz ~ && echo 'it''s done'\n"),
              std::string::npos);
}

// A CronJob holds one schedule, so the five weekday rules of the 7-hour cycle need five jobs,
// numbered so that their names stay distinct.
TEST(RowExportsTest, SeveralRulesGiveSeveralCronJobs) {
    const TExportRow row = PrepareExportRow(
        OneRow("", "/bin/true", "17.12.2026 00:00", std::string("7 Stunden ") + kWorkdays), 1, kNow, false);
    const std::string jobs = CronJobsOf(row, "", "busybox");
    EXPECT_NE(jobs.find("name: tarvimo-row-1-5\n"), std::string::npos);
    // An empty zone leaves the field out altogether instead of writing an empty value.
    EXPECT_EQ(jobs.find("timeZone"), std::string::npos);
    // systemd gets hours and minutes as lists, never as steps.
    ASSERT_EQ(row.rules.size(), 5u);
    EXPECT_EQ(OnCalendarOf(row.rules[3], "UTC"), "Thu *-*-* 00,07,14,21:00:00 UTC");
    const TExportRow quarters = PrepareExportRow(
        OneRow("", "/bin/true", "16.12.2026 18:05", "15 Minuten " + kEveryDay), 1, kNow, false);
    ASSERT_EQ(quarters.rules.size(), 1u);
    // With all seven weekdays allowed the weekday part is left out, and with no zone given nothing
    // follows the time.
    EXPECT_EQ(OnCalendarOf(quarters.rules[0], ""), "*-*-* *:05,20,35,50:00");
}

// Run options in each target: the lines an options cell becomes, or why the target
// cannot keep it. Daily at 08:00 unless a case gives another cycle.
enum class TTarget { Crontab, Systemd, Kubernetes };

// An options cell, the target it is written for, and either the lines to find in the output or the
// reason for a refusal. With a reason set, present and absent are not checked.
struct TOptionExportCase {
    TTarget target;
    // The cell is Windows-1252 but reasons come back in UTF-8: "Sp\xE4ter" in the cell is quoted
    // as "Sp\xC3\xA4ter" in the message.
    std::string cell;                  // Windows-1252
    std::vector<std::string> present;  // whole lines
    // Compared with the very start of a line, leading blanks included, so an entry for a nested
    // YAML field must carry its exact indentation.
    std::vector<std::string> absent{}; // no line begins so
    std::string reason{};              // part of it; empty: exported
    std::string cycle = kDaily;
    std::string next = "17.12.2026 08:00";
};

void PrintTo(const TOptionExportCase& c, std::ostream* os) {
    *os << static_cast<int>(c.target) << " \"" << c.cell << "\" " << c.cycle;
}

class OptionExportTest : public testing::TestWithParam<TOptionExportCase> {};

TEST_P(OptionExportTest, BecomesItsLinesOrIsRefused) {
    const TOptionExportCase& c = GetParam();
    // Seven columns instead of the six in OneRow: the options come last and get their caption in
    // row 0 by hand.
    TScheduleTable table(7, 2);
    table.WriteCaptions();
    table.SetCell(6, 0, std::string(kCaptionOptions));
    const std::string cells[] = {"", "Sicherung", "/usr/bin/backup", c.next, c.cycle, "", c.cell};
    for (int col = 0; col < 7; ++col) table.SetCell(col, 1, cells[col]);
    const TExportRow row = PrepareExportRow(table, 1, kNow, false);
    // A refusal can come from two places: preparing the row fails on options that are not
    // understood, whatever the target, and the target's own check fails on those it cannot keep.
    // Both end up in this one variable.
    std::string reason = row.reason, text;
    if (reason.empty()) {
        switch (c.target) {
            case TTarget::Crontab:
                reason = CrontabOptionsProblem(row.options);
                if (reason.empty()) text = CrontabLinesOf(row, "/s/tarvimo/x.cfg.row-1.lock");
                break;
            case TTarget::Systemd:
                // The check needs the cycle as well as the options, because retries are allowed
                // only if they fit between two runs.
                reason = SystemdOptionsProblem(row.options, row.cycleMs);
                if (reason.empty()) {
                    for (const TUnitFile& unit : SystemdUnitsOf(row, "Europe/Berlin"))
                        text += unit.text + "\n";
                }
                break;
            case TTarget::Kubernetes:
                // There is no check of options for this target: what Kubernetes cannot keep
                // exactly, such as the pace of retries, is noted as a comment in the output.
                text = CronJobsOf(row, "Europe/Berlin", "debian:12");
                break;
        }
    }
    if (!c.reason.empty()) {
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        return;
    }
    ASSERT_EQ(reason, "");
    std::vector<std::string> lines;
    // Splits the output into lines without their line breaks. The text has to end with a line
    // break, because the next start is the position of the one found plus one.
    for (std::size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
    }
    for (const std::string& line : c.present)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << text;
    for (const std::string& start : c.absent) {
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a test for a prefix.
        for (const std::string& line : lines) EXPECT_NE(line.rfind(start, 0), 0u) << line;
    }
}

// The literal is split after \xF6 because the c that follows is a hex digit and would be read as
// part of the escape.
const std::string kLimit30 =
    "H\xF6"
    "chstens 30 Minuten";
// Expected for a row without "Einzeln", where systemd behaves differently from what the row
// allows. With "Einzeln" that behaviour is what was asked for, and the note must be absent.
const std::string kNoOverlap =
    "# systemd never overlaps a service with itself: a run still going when the timer elapses again is not "
    "started a second time";

// With -n flock gives up at once if the lock is held, so an overlapping run is skipped instead of
// queued, and -o keeps the lock from passing to the command's children. mkdir comes first because
// flock creates the file but not its directory. timeout ends the program after the limit and kills
// it 10 seconds later if it is still there; it stands inside flock, so the lock lasts until then.
INSTANTIATE_TEST_SUITE_P(
    Crontab, OptionExportTest,
    testing::Values(
        TOptionExportCase{TTarget::Crontab, "", {"0 8 * * * /usr/bin/backup"}},
        TOptionExportCase{
            TTarget::Crontab,
            "Einzeln",
            {"0 8 * * * mkdir -p /s/tarvimo && flock -n -o /s/tarvimo/x.cfg.row-1.lock /usr/bin/backup"}},
        TOptionExportCase{TTarget::Crontab, kLimit30, {"0 8 * * * timeout -k 10s 30m /usr/bin/backup"}},
        TOptionExportCase{
            TTarget::Crontab,
            "Einzeln, H\xF6"
            "chstens 90 Sekunden",
            {"0 8 * * * mkdir -p /s/tarvimo && flock -n -o /s/tarvimo/x.cfg.row-1.lock timeout -k "
             "10s 90s /usr/bin/backup"}},
        TOptionExportCase{
            TTarget::Crontab, "Nachholen", {}, {}, "cron cannot make up a missed run (\"Nachholen\")"},
        TOptionExportCase{TTarget::Crontab,
                          "Wiederholen 2 mal alle 1 Minute",
                          {},
                          {},
                          "cron cannot start a failed run again"},
        TOptionExportCase{TTarget::Crontab,
                          "Einzeln, Zweimal, Sp\xE4ter",
                          {},
                          {},
                          "its options \"Zweimal\", \"Sp\xC3\xA4ter\" are not understood"}));

// A failed run and its retries must fit in one cycle less 10 seconds, with another 10 to spare:
// 86400 - 10 = 86390 for a day. At 371 seconds, 2 * (371 + 10 + 60) = 882 exceeds the 880
// available every quarter of an hour, and the message rounds it up to 15 minutes.
// RestartForceExitStatus is needed because on-failure treats an end by these four signals as a
// clean exit.
INSTANTIATE_TEST_SUITE_P(
    Systemd, OptionExportTest,
    testing::Values(
        TOptionExportCase{TTarget::Systemd,
                          "",
                          {"Persistent=false", kNoOverlap},
                          {"RuntimeMaxSec=", "Restart", "StartLimit"}},
        TOptionExportCase{
            TTarget::Systemd, "Einzeln", {"ExecStart=:\"/usr/bin/backup\""}, {"# systemd never"}},
        TOptionExportCase{TTarget::Systemd, "Nachholen", {"Persistent=true"}},
        TOptionExportCase{TTarget::Systemd,
                          "Nachholen innerhalb 2 Tagen",
                          {},
                          {},
                          "(Persistent=true has no bound), so \"innerhalb 2 Tagen\" cannot be kept"},
        TOptionExportCase{TTarget::Systemd,
                          kLimit30,
                          {"RuntimeMaxSec=30min", "TimeoutStopSec=10s"},
                          {"Restart", "StartLimit"}},
        // A day less the slack on both ends; the due run and three retries.
        TOptionExportCase{
            TTarget::Systemd,
            "H\xF6"
            "chstens 1 Stunde, Wiederholen 3 mal alle 5 Minuten",
            {"StartLimitIntervalSec=86390s", "StartLimitBurst=4", "RuntimeMaxSec=1h", "Restart=on-failure",
             "RestartSec=5min", "RestartForceExitStatus=SIGHUP SIGINT SIGTERM SIGPIPE"}},
        TOptionExportCase{TTarget::Systemd,
                          "Wiederholen 3 mal alle 5 Minuten",
                          {},
                          {},
                          "a run without a time limit (\"H\xC3\xB6"
                          "chstens\") can outlast"},
        TOptionExportCase{TTarget::Systemd,
                          "Nachholen, H\xF6"
                          "chstens 1 Stunde, Wiederholen 1 mal alle 1 Minute",
                          {},
                          {},
                          "a run systemd makes up (\"Nachholen\") starts at any time"},
        // Two runs of at most 370 s + 10 s, each followed by 60 s: 880 s, the most a
        // quarter-hour cycle's window of 890 s holds with its slack.
        TOptionExportCase{TTarget::Systemd,
                          "H\xF6"
                          "chstens 370 Sekunden, Wiederholen 1 mal alle 1 Minute",
                          {"StartLimitIntervalSec=890s", "StartLimitBurst=2", "RestartSec=1min"},
                          {},
                          "",
                          "15 Minuten " + kEveryDay,
                          "16.12.2026 18:00"},
        TOptionExportCase{TTarget::Systemd,
                          "H\xF6"
                          "chstens 371 Sekunden, Wiederholen 1 mal alle 1 Minute",
                          {},
                          {},
                          "may take up to 15 minutes and its runs are 15 minutes apart",
                          "15 Minuten " + kEveryDay,
                          "16.12.2026 18:00"},
        TOptionExportCase{TTarget::Systemd, "Einzeln, Foo", {}, {}, "its option \"Foo\" is not understood"}));

// backoffLimit is written even as 0, since Kubernetes would otherwise retry on its own.
// activeDeadlineSeconds is indented to the level of the pod, not of the job, so the time limit
// holds for each attempt and not for all retries together. "innerhalb 2 Tagen" becomes 2 * 86400 =
// 172800 seconds.
INSTANTIATE_TEST_SUITE_P(
    Kubernetes, OptionExportTest,
    testing::Values(
        TOptionExportCase{
            TTarget::Kubernetes,
            "",
            {"  startingDeadlineSeconds: 60", "  concurrencyPolicy: Allow", "      backoffLimit: 0"},
            {"          activeDeadlineSeconds", "      # the pace", "  # a job still"}},
        TOptionExportCase{
            TTarget::Kubernetes, "Einzeln", {"  concurrencyPolicy: Forbid"}, {"  # a job still"}},
        TOptionExportCase{TTarget::Kubernetes,
                          "Nachholen",
                          {"  # no startingDeadlineSeconds: a missed run is made up however late"},
                          {"  startingDeadlineSeconds"}},
        TOptionExportCase{
            TTarget::Kubernetes, "Nachholen innerhalb 2 Tagen", {"  startingDeadlineSeconds: 172800"}},
        // A run made within its minute is no missed run: the minute stays.
        TOptionExportCase{
            TTarget::Kubernetes, "Nachholen innerhalb 30 Sekunden", {"  startingDeadlineSeconds: 60"}},
        TOptionExportCase{
            TTarget::Kubernetes,
            kLimit30,
            {"          activeDeadlineSeconds: 1800", "          terminationGracePeriodSeconds: 10"},
            {"      backoffLimit: 1"}},
        TOptionExportCase{
            TTarget::Kubernetes,
            "Einzeln, Wiederholen 3 mal alle 5 Minuten",
            {"      backoffLimit: 3", "  concurrencyPolicy: Forbid",
             "  # a job still retrying counts as running: a run due meanwhile is skipped",
             "      # the pace of retries is Kubernetes' own (a delay of 10 s, doubling up to 6 "
             "minutes), not \"alle 5 Minuten\"",
             "      # and a job goes on retrying when the next run is due"}},
        TOptionExportCase{TTarget::Kubernetes, "Bald", {}, {}, "its option \"Bald\" is not understood"}));

// The key is escaped like a value. The valid pair \xC3\xA4 passes unchanged, while the stray \xFF
// and the \xC3 cut off at the end each become the replacement character U+FFFD, so the output
// stays valid UTF-8. The nested empty object checks that commas stand between elements and not
// after an opening bracket.
TEST(JsonWriterTest, EscapesAndSeparates) {
    TJsonWriter json;
    json.BeginObject().Key("a\"b").String("x\\y\n\t\x01\xC3\xA4\xFF\xC3").Key("list").BeginArray();
    json.Number(-3).Bool(true).Null().BeginObject().EndObject().EndArray().EndObject();
    EXPECT_EQ(
        json.Text(),
        "{\"a\\\"b\":\"x\\\\y\\n\\t\\u0001\xC3\xA4\xEF\xBF\xBD\xEF\xBF\xBD\",\"list\":[-3,true,null,{}]}");
}

}  // namespace
