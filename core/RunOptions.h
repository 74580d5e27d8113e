#pragma once
// A row's run options: one cell of the "Optionen" column, German like the cycle, items
// separated by ", " and read without regard to case:
//   "Nachholen"                        make a missed run up once
//   "Nachholen innerhalb 2 Tagen"      ... when it lies at most that long ago
//   "Einzeln"                          no start while the row's previous run still runs
//   "Höchstens 30 Minuten"             stop a run that outlives the limit
//   "Wiederholen 3 mal alle 5 Minuten" start a failed run again, up to 3 times
// Durations count in "Sekunde(n)", "Minute(n)", "Stunde(n)" and, for the bound of making
// up, "Tag(en)". An item the program cannot read is kept as it was written, so a cell
// survives a newer program's options read by an older one.
//
// Cells are Windows-1252 bytes ("\xF6" is o-umlaut).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ScheduleTable.h"

namespace tarvimo {

struct TRunOptions {
    bool catchUp = false;               // "Nachholen"
    std::int64_t catchUpWithinMs = 0;   // its bound ("innerhalb ..."); 0: none
    bool single = false;                // "Einzeln"
    std::int64_t timeLimitMs = 0;       // "Höchstens ..."; 0: none
    int retries = 0;                    // "Wiederholen N mal ..."; 0: none
    std::int64_t retryIntervalMs = 0;   // "... alle ..."
    std::vector<std::string> unknown;   // items not understood, as written (trimmed)

    bool Empty() const {
        return !catchUp && !single && timeLimitMs == 0 && retries == 0 && unknown.empty();
    }
    bool operator==(const TRunOptions&) const = default;
};

// The cell read. A blank cell gives Empty() options; never throws.
TRunOptions ParseRunOptions(std::string_view cell);

// The cell written: the known items in the order above, then the unknown ones as they
// were. ParseRunOptions(ComposeRunOptions(o)) == o for every o a parse can give.
std::string ComposeRunOptions(const TRunOptions& options);

// A duration as the notation writes it: "30 Minuten", "1 Stunde", "90 Sekunden"; the
// largest unit that divides it evenly ("Tag(en)" only when `days` is set).
std::string RunOptionDurationText(std::int64_t ms, bool days = false);

// The report of an unknown item, UTF-8: "Unbekannte Option »…« in Zeile 3".
std::string UnknownRunOptionMessage(std::string_view item, int row);

// A row's options through the resolved columns; Empty() when the table has no options
// column. Only rows the tick acts on (due or missed) are read through this.
TRunOptions ReadRowRunOptions(const TScheduleTable::TCellReader& cells, const TColumnMap& columns, int row);

// The column a row's options are written to: the "Optionen" column when there is one;
// else the first column after "Parameter" that is empty all through (its caption
// included) takes the caption; else one is appended with it. The only change a table
// without options ever gets from options, so a file without them keeps its bytes.
int EnsureOptionsColumn(TScheduleTable& table);

// Writes a row's options cell as given, for every writer (the window, add and set): a
// blank text for a table without the options column writes nothing (false); any other
// text makes the column first (EnsureOptionsColumn). What a cell may hold is the caller's.
bool WriteRowRunOptions(TScheduleTable& table, int row, std::string_view text);

}  // namespace tarvimo
