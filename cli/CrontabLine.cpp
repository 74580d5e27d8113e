/*
 * Turns one crontab line into a schedule held as bitsets and a command for the shell, or into a
 * refusal with its reason. ReadCrontabLine sorts out blank, comment and environment lines, then
 * sends either the line itself or the expansion of a shorthand through ReadFields. That cuts off
 * five words and has ReadField set one bit per matching value, with a TFieldRule giving the limits
 * and names of each field. Parsing errors travel upwards as text, where an empty string means
 * success. What follows the time words is copied into the command character by character while
 * shell quoting is tracked.
 */
#include "cli/CrontabLine.h"

#include <array>
#include <cctype>
#include <optional>

#include "cli/CellText.h"
#include "core/CellContent.h"

namespace tarvimo::cli {

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<std::string_view, 7> kDayNames = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

struct TShorthand {
    std::string_view name;
    std::string_view fields;
};
constexpr TShorthand kShorthands[] = {
    {"@yearly", "0 0 1 1 *"}, {"@annually", "0 0 1 1 *"}, {"@monthly", "0 0 1 * *"}, {"@weekly", "0 0 * * 0"},
    {"@daily", "0 0 * * *"},  {"@midnight", "0 0 * * *"}, {"@hourly", "0 * * * *"},
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view SkipBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

// Returns the text up to the first blank and moves `text` past the blanks behind it, so repeated
// calls walk the line. The word is empty when `text` is empty or starts with a blank; callers
// therefore skip leading blanks first.
std::string_view TakeWord(std::string_view& text) {
    std::size_t end = 0;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    const std::string_view word = text.substr(0, end);
    text = SkipBlanks(text.substr(end));
    return word;
}

struct TFieldRule {
    const char* what;  // for reasons: "minute", "hour", ...
    int low;
    int high;
    const std::string_view* names;  // indexed from `low`; nullptr: numbers only
    std::size_t nameCount;
};

// The whole text must be one name or one unsigned number within the rule's limits. Only the input
// is lowered for the comparison, so the name tables have to stay in lower case.
std::optional<int> ReadValue(std::string_view text, const TFieldRule& rule) {
    if (text.empty()) return std::nullopt;
    if (std::isalpha(static_cast<unsigned char>(text.front()))) {
        for (std::size_t i = 0; rule.names && i < rule.nameCount; ++i) {
            const std::string_view name = rule.names[i];
            if (text.size() != name.size()) continue;
            bool same = true;
            for (std::size_t k = 0; k < name.size(); ++k) {
                same = same && std::tolower(static_cast<unsigned char>(text[k])) == name[k];
            }
            // "mar" is found at index 2 and months start at 1, which gives 3.
            if (same) return rule.low + static_cast<int>(i);
        }
        return std::nullopt;
    }
    int value = 0;
    for (char c : text) {
        // The limit is tested before multiplying, so a long run of digits is refused before
        // `value` can overflow an int.
        if (c < '0' || c > '9' || value > 1000) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < rule.low || value > rule.high) return std::nullopt;
    return value;
}

// Sets every value the field names in `bits` (indexed by value); an empty text on error.
template <std::size_t N>
std::string ReadField(std::string_view field, const TFieldRule& rule, std::bitset<N>& bits) {
    // Built before the loop shortens `field`, so the reason quotes the whole field and not just
    // the items still unread.
    const std::string bad = std::string("bad ") + rule.what + " field \"" + std::string(field) + "\"";
    while (true) {
        const std::size_t comma = field.find(',');
        std::string_view item = field.substr(0, comma);
        int step = 1;
        bool hasStep = false;
        if (const std::size_t slash = item.find('/'); slash != std::string_view::npos) {
            const TFieldRule stepRule{rule.what, 1, rule.high, nullptr, 0};
            const auto value = ReadValue(item.substr(slash + 1), stepRule);
            // An empty step text already fails `!value`, so the character after the slash exists
            // when it is looked at.
            if (!value || std::isalpha(static_cast<unsigned char>(item[slash + 1]))) return bad;
            step = *value;
            hasStep = true;
            item = item.substr(0, slash);
        }
        int first = 0;
        int last = 0;
        if (item == "*") {
            first = rule.low;
            last = rule.high;
        } else if (const std::size_t dash = item.find('-'); dash != std::string_view::npos) {
            const auto from = ReadValue(item.substr(0, dash), rule);
            const auto to = ReadValue(item.substr(dash + 1), rule);
            // A range does not wrap around: "fri-mon" reads as 5 to 1 and is refused.
            if (!from || !to || *from > *to) return bad;
            first = *from;
            last = *to;
        } else {
            const auto value = ReadValue(item, rule);
            // Cron takes a step only after a range or '*'.
            if (!value || hasStep) return bad;
            first = last = *value;
        }
        // "10-30/8" sets 10, 18 and 26. Items add to the same bits, so overlaps do no harm. Each
        // rule's `high` must stay below the size of its bitset, or set() throws.
        for (int value = first; value <= last; value += step) bits.set(static_cast<std::size_t>(value));
        if (comma == std::string_view::npos) return {};
        field.remove_prefix(comma + 1);
    }
}

const TFieldRule kMinuteRule{"minute", 0, 59, nullptr, 0};
const TFieldRule kHourRule{"hour", 0, 23, nullptr, 0};
const TFieldRule kDayRule{"day-of-month", 1, 31, nullptr, 0};
const TFieldRule kMonthRule{"month", 1, 12, kMonthNames.data(), kMonthNames.size()};
// Numbers go up to 7, but the names only reach 6, so "sun" is always 0.
const TFieldRule kWeekdayRule{"day-of-week", 0, 7, kDayNames.data(), kDayNames.size()};

// The five fields into `schedule` and, joined by one blank each, into `written`; an empty
// text, or the reason they are refused.
std::string ReadFields(std::string_view text, TCronSchedule& schedule, std::string_view& rest,
                       std::string& written) {
    std::string_view words[5];
    for (auto& word : words) {
        word = TakeWord(text);
        if (word.empty()) return "fewer than five time fields";
        written += (written.empty() ? "" : " ") + std::string(word);
    }
    std::bitset<8> weekdays;
    // All five fields are read before the loop starts, and the leftmost bad one gives the reason.
    // By then `schedule` may be partly filled.
    for (std::string reason :
         {ReadField(words[0], kMinuteRule, schedule.minutes), ReadField(words[1], kHourRule, schedule.hours),
          ReadField(words[2], kDayRule, schedule.daysOfMonth),
          ReadField(words[3], kMonthRule, schedule.months), ReadField(words[4], kWeekdayRule, weekdays)}) {
        if (!reason.empty()) return reason;
    }
    for (std::size_t day = 0; day < 7; ++day) schedule.daysOfWeek[day] = weekdays[day];
    // "5-7" sets bits 5, 6 and 7, which become Friday, Saturday and Sunday.
    if (weekdays[7]) schedule.daysOfWeek.set(0);
    schedule.dayOfMonthStar = words[2].front() == '*';
    schedule.dayOfWeekStar = words[4].front() == '*';
    rest = text;
    return {};
}

// True when '=' follows the first word, with or without blanks between: "A = b" matches, while "0
// 8 * * * A=b" does not, since '8' follows its first word.
bool IsEnvironmentLine(std::string_view line) {
    std::size_t end = 0;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != '=') ++end;
    if (end == 0) return false;
    const std::string_view after = SkipBlanks(line.substr(end));
    return !after.empty() && after.front() == '=';
}

TCrontabLine Refused(std::string reason) {
    TCrontabLine result;
    result.kind = TCrontabLine::Kind::Refused;
    result.reason = std::move(reason);
    return result;
}

}  // namespace

TCrontabLine ReadCrontabLine(std::string_view line) {
    // A line end from another system is no part of the command.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = SkipBlanks(line);
    if (line.empty() || line.front() == '#') return {};
    if (IsEnvironmentLine(line))
        return Refused("environment assignment: rows have no environment of their own");

    TCrontabLine result;
    std::string_view rest;
    std::string reason;
    if (line.front() == '@') {
        std::string_view text = line;
        const std::string_view word = TakeWord(text);
        if (word == "@reboot") return Refused("@reboot: a row runs at set times, not at a start");
        const TShorthand* found = nullptr;
        for (const auto& shorthand : kShorthands) {
            if (shorthand.name == word) found = &shorthand;
        }
        if (!found) return Refused("unknown shorthand \"" + std::string(word) + "\"");
        std::string_view unused;
        std::string expanded;
        reason = ReadFields(found->fields, result.schedule, unused, expanded);
        // The row keeps the shorthand as written; the expanded fields serve only to fill the
        // schedule.
        result.fields = std::string(word);
        rest = text;
    } else {
        reason = ReadFields(line, result.schedule, rest, result.fields);
    }
    // Refused starts from a fresh result, so no half-read schedule or fields leave with the
    // reason.
    if (!reason.empty()) return Refused(reason);
    if (rest.empty()) return Refused("no command");

    // Where the shell reads the command, a tab outside quotes only separates words, as a
    // blank does; it becomes one, since a cell holds no tab. Quoted or escaped it would be
    // part of a word, and changing it would change the command.
    char quote = 0;  // the quote the shell is inside: ', " or none
    bool escapeNext = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const char c = rest[i];
        // Tested before the shell's escapes, because cron removes this backslash before the shell
        // sees the command. With two backslashes before the percent sign, the first is copied, the
        // second is dropped, and the pending escape is spent on the '%'.
        if (c == '\\' && i + 1 < rest.size() && rest[i + 1] == '%') {
            result.command += '%';
            ++i;
            escapeNext = false;
            continue;
        }
        if (c == '%')
            return Refused("unescaped % in the command: cron would hand the rest to it as standard input");
        const bool escaped = escapeNext;
        escapeNext = false;
        if (c == '\t' && quote == 0 && !escaped) {
            result.command += ' ';
            continue;
        }
        if (IsCellControl(static_cast<unsigned char>(c))) {
            return Refused(
                ControlCharacterText(static_cast<unsigned char>(c)) +
                (c == '\t' ? " inside a quoted or escaped word of the command" : " in the command") +
                ", which a cell cannot hold");
        }
        // Inside single quotes the shell takes a backslash literally, so it escapes nothing there.
        if (!escaped && quote != '\'' && c == '\\') {
            escapeNext = true;
        } else if (!escaped && (c == '\'' || c == '"') && (quote == 0 || quote == c)) {
            // The same quote character closes what it opened; the other kind inside it, as in
            // "it's", is ordinary text and leaves the state alone.
            quote = quote == 0 ? c : 0;
        }
        result.command += c;
    }
    result.kind = TCrontabLine::Kind::Job;
    return result;
}

}  // namespace tarvimo::cli
