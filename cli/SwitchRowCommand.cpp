// enable ROW, disable ROW: a row switched on or off (the marker "#"), one save.

#include <memory>
#include <string>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/ScheduleEdit.h"

namespace tarvimo::cli {

namespace {

// Run hands EditSchedule a callback that answers whether it changed the table: true after the
// marker cell was written, false when nothing was.
class TSwitchRowCommand final : public TScheduleCommand {
public:
    // The operand is bound to row_, so the parsed row number stands there by the time Run reads
    // it.
    TSwitchRowCommand(std::string name, std::string help, bool on)
        : TScheduleCommand(std::move(name), std::move(help)), on_(on) {
        Declare(RowOperand(row_));
    }

    int Run() override {
        EditSchedule(false, [&](TScheduleTable& table) {
            // The row comes from the command line, so it is checked before its cell is read.
            RequireRow(table, row_);
            const std::string marker = on_ ? "" : std::string(kMarkerOff);
            // Enabling a row whose marker is already empty writes no cell. Any other marker text
            // differs from the wanted one and is replaced.
            if (table.GetCell(scMarker, row_) == marker) return false;
            table.SetCell(scMarker, row_, marker);
            return true;
        });
        return kExitOk;
    }

private:
    bool on_;
    int row_ = 0;
};

}  // namespace

std::unique_ptr<TCommand> NewEnableCommand() {
    return std::make_unique<TSwitchRowCommand>("enable", "Switches a row on.", true);
}

std::unique_ptr<TCommand> NewDisableCommand() {
    return std::make_unique<TSwitchRowCommand>(
        "disable", "Switches a row off (the marker \"#\"): the scheduler leaves it alone.", false);
}

}  // namespace tarvimo::cli
