#include "core/RunOptions.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/Cp1252.h"

namespace tarvimo {

namespace {

constexpr std::int64_t kSecondMs = 1000;
constexpr std::int64_t kMinuteMs = 60 * kSecondMs;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;

// Counts above this are no count: it keeps every duration far inside 64 bits.
constexpr std::int64_t kLargestCount = 2147483647;

struct TUnit {
    std::int64_t ms;
    std::string_view singular;
    std::string_view plural;
    bool day;
};
// Largest first, as RunOptionDurationText tries them. "Tage" is read beside "Tagen" since
// people write both.
constexpr std::array<TUnit, 4> kUnits = {{
    {kDayMs, "Tag", "Tagen", true},
    {kHourMs, "Stunde", "Stunden", false},
    {kMinuteMs, "Minute", "Minuten", false},
    {kSecondMs, "Sekunde", "Sekunden", false},
}};

// Lower case for ASCII and the Windows-1252 letters with accents (0xC0..0xDE but the
// multiplication sign), so "H\xD6CHSTENS" reads like "h\xF6chstens".
char LowerChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'A' && byte <= 'Z') return static_cast<char>(byte + 32);
    if (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7) return static_cast<char>(byte + 32);
    return c;
}

bool SameWord(std::string_view word, std::string_view other) {
    if (word.size() != other.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (LowerChar(word[i]) != LowerChar(other[i])) return false;
    return true;
}

// The words of an item, split at runs of blanks.
std::vector<std::string_view> Words(std::string_view item) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < item.size()) {
        while (i < item.size() && IsBlankChar(item[i])) ++i;
        const std::size_t start = i;
        while (i < item.size() && !IsBlankChar(item[i])) ++i;
        if (i > start) words.push_back(item.substr(start, i - start));
    }
    return words;
}

// A count of at least 1, in plain decimal digits.
std::optional<std::int64_t> Count(std::string_view word) {
    if (word.empty() || word.size() > 10) return std::nullopt;
    std::int64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kLargestCount) return std::nullopt;
    return value;
}

// "30 Minuten" at words[at], words[at + 1]; singular and plural are read for any count.
std::optional<std::int64_t> Duration(const std::vector<std::string_view>& words, std::size_t at, bool days) {
    if (at + 1 >= words.size()) return std::nullopt;
    const auto count = Count(words[at]);
    if (!count) return std::nullopt;
    const std::string_view word = words[at + 1];
    for (const TUnit& unit : kUnits) {
        if (unit.day && !days) continue;
        if (SameWord(word, unit.singular) || SameWord(word, unit.plural) ||
            (unit.day && SameWord(word, "Tage")))
            return *count * unit.ms;
    }
    return std::nullopt;
}

bool IsLimitWord(std::string_view word) {
    // "Hoechstens" for keyboards without the umlaut.
    return SameWord(word,
                    "h\xF6"
                    "chstens") ||
           SameWord(word, "hoechstens");
}

enum class TKind { Unknown, CatchUp, Single, TimeLimit, Retry };

struct TItem {
    TKind kind = TKind::Unknown;
    std::int64_t first = 0;   // the bound, the limit, the count
    std::int64_t second = 0;  // the retries' interval
};

TItem ReadItem(std::string_view item) {
    const std::vector<std::string_view> words = Words(item);
    if (words.empty()) return {};
    const std::string_view head = words[0];
    if (SameWord(head, "nachholen")) {
        if (words.size() == 1) return {TKind::CatchUp, 0, 0};
        if (words.size() == 4 && SameWord(words[1], "innerhalb"))
            if (const auto bound = Duration(words, 2, true)) return {TKind::CatchUp, *bound, 0};
        return {};
    }
    if (SameWord(head, "einzeln")) return words.size() == 1 ? TItem{TKind::Single, 0, 0} : TItem{};
    if (IsLimitWord(head)) {
        if (words.size() == 3)
            if (const auto limit = Duration(words, 1, false)) return {TKind::TimeLimit, *limit, 0};
        return {};
    }
    if (SameWord(head, "wiederholen")) {
        // "Wiederholen 3 mal alle 5 Minuten"
        if (words.size() != 6 || !SameWord(words[2], "mal") || !SameWord(words[3], "alle")) return {};
        const auto count = Count(words[1]);
        const auto interval = Duration(words, 4, false);
        if (count && interval) return {TKind::Retry, *count, *interval};
        return {};
    }
    return {};
}

void AppendItem(std::string& text, std::string_view item) {
    if (!text.empty()) text += ", ";
    text += item;
}

}  // namespace

TRunOptions ParseRunOptions(std::string_view cell) {
    TRunOptions options;
    if (IsBlankText(cell)) return options;
    bool catchUpSeen = false, limitSeen = false, retrySeen = false;
    std::size_t start = 0;
    while (start <= cell.size()) {
        std::size_t end = cell.find(',', start);
        if (end == std::string_view::npos) end = cell.size();
        const std::string_view item = TrimText(cell.substr(start, end - start));
        start = end + 1;
        if (item.empty()) continue;
        // The first item of a kind counts; a later one that says something else is kept
        // as not understood, so neither is lost and `check` names the second.
        const TItem read = ReadItem(item);
        bool taken = true;
        switch (read.kind) {
            case TKind::CatchUp:
                if (!catchUpSeen) {
                    catchUpSeen = true;
                    options.catchUp = true;
                    options.catchUpWithinMs = read.first;
                } else {
                    taken = options.catchUpWithinMs == read.first;
                }
                break;
            case TKind::Single:
                options.single = true;
                break;
            case TKind::TimeLimit:
                if (!limitSeen) {
                    limitSeen = true;
                    options.timeLimitMs = read.first;
                } else {
                    taken = options.timeLimitMs == read.first;
                }
                break;
            case TKind::Retry:
                if (!retrySeen) {
                    retrySeen = true;
                    options.retries = static_cast<int>(read.first);
                    options.retryIntervalMs = read.second;
                } else {
                    taken = options.retries == read.first && options.retryIntervalMs == read.second;
                }
                break;
            case TKind::Unknown:
                taken = false;
                break;
        }
        if (!taken) options.unknown.emplace_back(item);
    }
    return options;
}

std::string ComposeRunOptions(const TRunOptions& options) {
    std::string text;
    if (options.catchUp) {
        std::string item = "Nachholen";
        if (options.catchUpWithinMs > 0)
            item += " innerhalb " + RunOptionDurationText(options.catchUpWithinMs, true);
        AppendItem(text, item);
    }
    if (options.single) AppendItem(text, "Einzeln");
    if (options.timeLimitMs > 0)
        AppendItem(text,
                   "H\xF6"
                   "chstens " +
                       RunOptionDurationText(options.timeLimitMs));
    if (options.retries > 0) {
        // A parse never gives an interval under a second; one made by hand gets at least
        // that, so the item written reads back as the retries it means.
        const std::int64_t interval =
            options.retryIntervalMs < kSecondMs ? kSecondMs : options.retryIntervalMs;
        AppendItem(text, "Wiederholen " + std::to_string(options.retries) + " mal alle " +
                             RunOptionDurationText(interval));
    }
    for (const std::string& item : options.unknown) AppendItem(text, item);
    return text;
}

std::string RunOptionDurationText(std::int64_t ms, bool days) {
    if (ms <= 0) return "0 Sekunden";
    for (const TUnit& unit : kUnits) {
        if (unit.day && !days) continue;
        if (ms % unit.ms != 0) continue;
        const std::int64_t count = ms / unit.ms;
        return std::to_string(count) + ' ' + std::string(count == 1 ? unit.singular : unit.plural);
    }
    // Parts of a second are no part of the notation: rounded up, so a limit never shrinks.
    const std::int64_t seconds = ms / kSecondMs + 1;
    return std::to_string(seconds) + (seconds == 1 ? " Sekunde" : " Sekunden");
}

std::string UnknownRunOptionMessage(std::string_view item, int row) {
    return "Unbekannte Option \u00BB" + Cp1252ToUtf8(item) + "\u00AB in Zeile " + std::to_string(row);
}

TRunOptions ReadRowRunOptions(const TScheduleTable::TCellReader& cells, const TColumnMap& columns, int row) {
    if (columns.options < 0) return {};
    const std::string_view cell = cells.Cell(columns.options, row);
    if (cell.empty()) return {};
    return ParseRunOptions(cell);
}

int EnsureOptionsColumn(TScheduleTable& table) {
    const TColumnMap columns = ResolveColumns(table);
    if (columns.options >= 0) return columns.options;
    // Never inside the fixed positions, even in a table narrower than they are.
    const int first = columns.parameters + 1;
    int free = -1;
    {
        const TScheduleTable::TCellReader cells = table.ReadCells();
        for (int col = first; col < table.ColCount() && free < 0; ++col) {
            bool empty = true;
            for (int row = 0; row < table.RowCount() && empty; ++row) empty = cells.Cell(col, row).empty();
            if (empty) free = col;
        }
    }
    if (free < 0) {
        free = std::max(table.ColCount(), first);
        table.SetColCount(free + 1);
    }
    table.SetCell(free, 0, kCaptionOptions);
    return free;
}

bool WriteRowRunOptions(TScheduleTable& table, int row, std::string_view text) {
    int column = ResolveColumns(table).options;
    if (column < 0) {
        if (IsBlankText(text)) return false;
        column = EnsureOptionsColumn(table);
    }
    table.SetCell(column, row, text);
    return true;
}

}  // namespace tarvimo
