#pragma once
// A row's launch as the tick makes it, and its start. The tick and a row run now (the row
// menu's "Jetzt ausführen", tarvimo-cli start) both go through here, so a run now hands
// over exactly what the scheduled run would: the program cell as it is, the parameters
// trimmed, the row and its description for the journal.

#include <cstdint>
#include <optional>
#include <string>

#include "core/LaunchEvent.h"
#include "core/RunOptions.h"

namespace tarvimo {

class TLauncher;
class TScheduleTable;
struct TColumnMap;

struct TRowLaunch {
    int row = 0;
    std::string program;     // Windows-1252, untrimmed
    std::string parameters;  // trimmed
    std::string description;
    TRunOptions options{};  // the row's run options; the time limit goes with the launch
};

// Copies of the cells, so the table may change while the program starts. The marker is
// not looked at: whether the row is due is the caller's question. The options cell is
// read here, for a row about to launch only.
TRowLaunch RowLaunchOf(const TScheduleTable& table, const TColumnMap& columns, int row);

// Starts it through `launcher` for the next run `dueMs` (0: none), counted as `trigger`
// when not the tick's, with the row's time limit. False when nothing started, also when the launcher threw:
// no error leaves a launch.
bool StartRowLaunch(TLauncher& launcher, const TRowLaunch& launch, std::int64_t dueMs,
                    std::optional<TLaunchTrigger> trigger = std::nullopt);

}  // namespace tarvimo
