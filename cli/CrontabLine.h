#pragma once
// One line of a user's crontab, read the way Debian's cron reads it: five time fields
// (minute, hour, day of month, month, day of week) with lists, ranges, steps and the
// English three-letter names, or one of the @hourly .. @yearly shorthands, then the command.

#include <bitset>
#include <string>
#include <string_view>

namespace tarvimo::cli {

struct TCronSchedule {
    std::bitset<60> minutes;
    std::bitset<24> hours;
    std::bitset<32> daysOfMonth;  // 1..31
    std::bitset<13> months;       // 1..12
    std::bitset<7> daysOfWeek;    // 0 Sunday .. 6 Saturday (7 in the line is Sunday too)
    // Set when the field's text starts with '*'. Cron restricts a day by both fields only
    // when one of them is starred; with neither starred, a day matching either one runs.
    bool dayOfMonthStar = false;
    bool dayOfWeekStar = false;
};

struct TCrontabLine {
    enum class Kind {
        Nothing,  // blank or a comment
        Job,      // schedule and command
        Refused,  // reason says why
    };
    Kind kind = Kind::Nothing;
    TCronSchedule schedule;
    std::string fields;   // the schedule's words joined by one blank ("0 8,12 * * 1-5", "@daily")
    std::string command;  // what cron hands to /bin/sh, "\%" already turned into "%"
    std::string reason;
};

// Lines that are no job of a fixed time are refused with the reason: environment
// assignments (rows have no environment of their own), @reboot (no row runs at a start),
// a command with an unescaped '%' (cron would turn it into standard input), a command
// holding a control character (a cell cannot hold it), and every syntax error cron itself
// rejects. Fields are separated by blanks or tabs; in the command, a tab outside quotes
// separates words for the shell and becomes a blank, one quoted or escaped is refused.
TCrontabLine ReadCrontabLine(std::string_view line);

}  // namespace tarvimo::cli
