/*
 * Turns launch events into single lines of tab-separated text for the journal and reads such lines
 * back. Writing first reduces the kind-specific results to one outcome text, then escapes the free
 * texts so that a tab or line feed inside them can't be taken for a separator. Reading splits at
 * the raw tabs, undoes the escapes and takes the outcome text apart again, so the two directions
 * must change together. Some columns change meaning with the kind of event. Nothing here keeps
 * state between calls, and a line that doesn't fit the format gives nullopt rather than a partly
 * filled event.
 */
#include "core/LaunchEvent.h"

#include <array>
#include <charconv>
#include <csignal>
#include <cstring>
#include <vector>

#include "core/DateTime.h"
#include "core/Utf8.h"

namespace tarvimo {

namespace {

// FormatJournalLine writes 14 tabs and so 15 fields; ParseJournalLine refuses any other count. A
// new column needs this number and both functions changed.
constexpr std::size_t kFieldCount = 15;
// Cells can be megabytes long; a journal line must stay one small write.
constexpr std::size_t kMaxTextField = 2048;

// Indexed by the numeric value of TLaunchEventKind, and ParseJournalLine casts the found index
// back. The order must therefore follow the enum, and a changed word makes lines already written
// unreadable.
constexpr std::array<std::string_view, 7> kKindNames = {"start", "open", "fail", "end",
                                                        "miss",  "skip", "gap"};
// Bound to the order of TLaunchTrigger in the same way.
constexpr std::array<std::string_view, 6> kTriggerNames = {"tick", "button",  "cli",
                                                           "now",  "catchup", "retry"};

// Always two digits, because UnescapeJournalField consumes exactly two after the "x".
void AppendHexEscape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Cut at a character boundary with a visible mark, so a cut is never mistaken for the text.
std::string_view Bounded(std::string_view text, bool* cut) {
    *cut = text.size() > kMaxTextField;
    if (!*cut) return text;
    // text[end] is the first byte dropped. While it is a continuation byte the cut would split a
    // character, so it moves back: with a two-byte character at 2047 and 2048, end goes from 2048
    // to 2047 and the whole character is left out.
    std::size_t end = kMaxTextField;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

void AppendTextField(std::string& line, std::string_view text) {
    bool cut = false;
    // Cut before escaping, so the limit counts the original bytes and no escape is ever split. The
    // written field can be longer than the limit, as one control byte becomes four characters.
    line += EscapeJournalField(Bounded(text, &cut));
    if (cut) line += "\xE2\x80\xA6";  // "…"
    line += '\t';
}

void AppendNumber(std::string& line, std::int64_t value) {
    // The longest 64-bit value takes 20 characters with its sign, so the conversion can't run out
    // of room.
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
    line.append(digits, result.ptr);
}

template <typename T>
bool ParseNumber(std::string_view text, T* value) {
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
    // The number must fill the whole text: "12x" fails, though *value may already hold 12 by then.
    // Callers must not use the value after false.
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::string SignalName(int signal) {
    // Gives the name without its prefix, such as "KILL" for 9, and null for a number it doesn't
    // know.
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation ? std::string("SIG") + abbreviation : std::string();
}

}  // namespace

bool TLaunchEvent::IsFailure() const {
    if (kind == TLaunchEventKind::Failed) return true;
    // A negative exit code, which OutcomeText words as "unbekannt", also counts as a failure here.
    return kind == TLaunchEventKind::Ended && (timeLimit || signal != 0 || exitCode != 0);
}

std::string_view TriggerName(TLaunchTrigger trigger) {
    return kTriggerNames[static_cast<std::size_t>(trigger)];
}

// ParseJournalLine reads these words back, so their shape is part of the file format. A signal
// takes precedence over the exit code, and the time limit goes in front of either: signal 9 after
// a time limit ends in ", signal 9 (SIGKILL)".
std::string OutcomeText(const TLaunchEvent& event) {
    switch (event.kind) {
        case TLaunchEventKind::Failed:
        case TLaunchEventKind::Skipped:
        case TLaunchEventKind::Started:
        case TLaunchEventKind::Missed:
            return event.reason;
        case TLaunchEventKind::Ended: {
            const std::string limit = event.timeLimit ? std::string(kTimeLimitOutcome) + ", " : "";
            if (event.signal != 0) {
                const std::string name = SignalName(event.signal);
                return limit + "signal " + std::to_string(event.signal) +
                       (name.empty() ? "" : " (" + name + ")");
            }
            if (event.exitCode >= 0) return limit + "exit " + std::to_string(event.exitCode);
            return limit + "unbekannt";
        }
        case TLaunchEventKind::Gap:
            // The count comes first because the parser reads the digits up to the first blank.
            return std::to_string(event.lostLines) + " Zeilen verloren seit " +
                   JournalTimeText(event.startMs);
        default:
            return {};
    }
}

// The result holds no raw tab, line break or other ASCII control byte. Bytes that form no UTF-8
// sequence become hex escapes, so they come back unchanged from UnescapeJournalField.
std::string EscapeJournalField(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const char c = bytes[i];
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7F) {
            AppendHexEscape(out, u);
        } else if (u >= 0x80) {
            const std::size_t length = Utf8SequenceAt(bytes, i);
            if (length == 0) {
                AppendHexEscape(out, u);
            } else {
                out.append(bytes.substr(i, length));
                // The whole sequence has been copied, so the step by one at the end of the loop
                // must be skipped.
                i += length;
                continue;
            }
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

std::string UnescapeJournalField(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 't') {
            out += '\t';
        } else if (next == 'n') {
            out += '\n';
        } else if (next == 'r') {
            out += '\r';
        } else if (next == 'x' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += next;  // "\\" and anything unknown: the character itself
        }
    }
    return out;
}

// A four-digit year gives 23 characters, the only length ParseJournalTime accepts.
std::string JournalTimeText(std::int64_t milliseconds) {
    const TDateTimeParts p = DecodeMilliseconds(milliseconds);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour,
                  p.minute, p.second, p.millisecond);
    return text;
}

std::optional<std::int64_t> ParseJournalTime(std::string_view text) {
    // yyyy-mm-dd hh:mm:ss.zzz, exactly
    if (text.size() != 23 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.')
        return std::nullopt;
    int year, month, day, hour, minute, second, millisecond;
    if (!ParseNumber(text.substr(0, 4), &year) || !ParseNumber(text.substr(5, 2), &month) ||
        !ParseNumber(text.substr(8, 2), &day) || !ParseNumber(text.substr(11, 2), &hour) ||
        !ParseNumber(text.substr(14, 2), &minute) || !ParseNumber(text.substr(17, 2), &second) ||
        !ParseNumber(text.substr(20, 3), &millisecond))
        return std::nullopt;
    // Only the clock is checked here; EncodeDate decides whether the day exists.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const auto date = EncodeDate(year, month, day);
    if (!date) return std::nullopt;
    // 01:02:03.004 adds ((1 * 60 + 2) * 60 + 3) * 1000 + 4 = 3723004 milliseconds to the start of
    // the day.
    return ToMilliseconds(*date) + ((hour * 60 + minute) * 60 + second) * std::int64_t{1000} + millisecond;
}

std::string FormatJournalLine(const TLaunchEvent& event) {
    std::string line;
    line.reserve(256 + event.stdoutTail.size() + event.stderrTail.size());
    line += kKindNames[static_cast<std::size_t>(event.kind)];
    line += '\t';
    line += JournalTimeText(event.timeMs);
    line += '\t';
    // Zero means no due time and leaves the field empty, but its tab is still written so that the
    // later columns keep their places.
    if (event.dueMs != 0) line += JournalTimeText(event.dueMs);
    line += '\t';
    // A missed event uses this column for its last due time; ParseJournalLine moves it back to
    // lastDueMs and clears startMs.
    line += JournalTimeText(event.kind == TLaunchEventKind::Missed ? event.lastDueMs : event.startMs);
    line += '\t';
    // A gap belongs to no launch.
    const bool launch = event.kind != TLaunchEventKind::Gap;
    if (launch) line += TriggerName(event.trigger);
    line += '\t';
    if (launch) line += event.viaOpener ? "opener" : "program";
    line += '\t';
    if (event.row > 0) AppendNumber(line, event.row);
    line += '\t';
    if (event.pid > 0) AppendNumber(line, event.pid);
    line += '\t';
    line += EscapeJournalField(OutcomeText(event));
    line += '\t';
    // Duration and missed count share one column, as an event has only one kind. A duration of -1,
    // set when the end was noticed late, leaves it empty.
    if (event.kind == TLaunchEventKind::Ended && event.durationMs >= 0) AppendNumber(line, event.durationMs);
    if (event.kind == TLaunchEventKind::Missed) AppendNumber(line, event.missedCount);
    line += '\t';
    AppendTextField(line, event.description);
    AppendTextField(line, event.program);
    AppendTextField(line, event.parameters);
    line += EscapeJournalField(event.stdoutTail);
    line += '\t';
    line += EscapeJournalField(event.stderrTail);
    line += '\n';
    return line;
}

std::optional<TLaunchEvent> ParseJournalLine(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (;;) {
        // Splitting comes before unescaping: at this point a raw tab can only be a separator.
        const std::size_t tab = line.find('\t', from);
        fields.push_back(
            line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos) break;
        from = tab + 1;
    }
    if (fields.size() != kFieldCount) return std::nullopt;

    TLaunchEvent event;
    std::size_t kind = 0;
    while (kind < kKindNames.size() && kKindNames[kind] != fields[0]) ++kind;
    if (kind == kKindNames.size()) return std::nullopt;
    event.kind = static_cast<TLaunchEventKind>(kind);
    // Must come before the trigger check, since a gap is written with empty trigger and opener
    // fields, which that check would refuse.
    if (event.kind == TLaunchEventKind::Gap) {
        const auto time = ParseJournalTime(fields[1]);
        const auto since = ParseJournalTime(fields[3]);
        const std::string_view outcome = fields[8];
        if (!time || !since || !ParseNumber(outcome.substr(0, outcome.find(' ')), &event.lostLines))
            return std::nullopt;
        event.timeMs = *time;
        event.startMs = *since;
        return event;
    }
    std::size_t trigger = 0;
    while (trigger < kTriggerNames.size() && kTriggerNames[trigger] != fields[4]) ++trigger;
    if (trigger == kTriggerNames.size()) return std::nullopt;
    event.trigger = static_cast<TLaunchTrigger>(trigger);

    if (fields[5] != "program" && fields[5] != "opener") return std::nullopt;
    event.viaOpener = fields[5] == "opener";
    const auto time = ParseJournalTime(fields[1]);
    const auto start = ParseJournalTime(fields[3]);
    if (!time || !start) return std::nullopt;
    event.timeMs = *time;
    event.startMs = *start;
    if (!fields[2].empty()) {
        const auto due = ParseJournalTime(fields[2]);
        if (!due) return std::nullopt;
        event.dueMs = *due;
    }
    if (!fields[6].empty() && !ParseNumber(fields[6], &event.row)) return std::nullopt;
    if (!fields[7].empty() && !ParseNumber(fields[7], &event.pid)) return std::nullopt;

    const std::string outcome = UnescapeJournalField(fields[8]);
    if (event.kind == TLaunchEventKind::Failed || event.kind == TLaunchEventKind::Started ||
        event.kind == TLaunchEventKind::Missed || event.kind == TLaunchEventKind::Skipped)
        event.reason = outcome;
    if (event.kind == TLaunchEventKind::Missed) {
        // Here the count and the due time are required, while other kinds may leave both columns
        // empty.
        if (!ParseNumber(fields[9], &event.missedCount) || event.missedCount <= 0 || event.dueMs == 0)
            return std::nullopt;
        event.lastDueMs = event.startMs;
        event.startMs = 0;
    }
    if (event.kind == TLaunchEventKind::Ended) {
        std::string_view status = outcome;
        // Must match the prefix OutcomeText writes, including the comma and blank.
        const std::string limit = std::string(kTimeLimitOutcome) + ", ";
        if (status.starts_with(limit)) {
            event.timeLimit = true;
            status.remove_prefix(limit.size());
        }
        // An outcome of neither form, such as "unbekannt", is accepted and leaves exitCode and
        // signal at their defaults.
        if (status.starts_with("exit ")) {
            if (!ParseNumber(status.substr(5), &event.exitCode)) return std::nullopt;
        } else if (status.starts_with("signal ")) {
            std::string_view number = status.substr(7);
            // Drops the name in brackets: "9 (SIGKILL)" becomes "9", and a number without a name
            // stays whole.
            number = number.substr(0, number.find(' '));
            if (!ParseNumber(number, &event.signal)) return std::nullopt;
        }
        if (!fields[9].empty() && !ParseNumber(fields[9], &event.durationMs)) return std::nullopt;
    }
    // A text that was cut when written comes back cut, with the ellipsis as part of it.
    event.description = UnescapeJournalField(fields[10]);
    event.program = UnescapeJournalField(fields[11]);
    event.parameters = UnescapeJournalField(fields[12]);
    event.stdoutTail = UnescapeJournalField(fields[13]);
    event.stderrTail = UnescapeJournalField(fields[14]);
    return event;
}

}  // namespace tarvimo
