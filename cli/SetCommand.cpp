// set ROW: changes of a row's cells, one save.

#include <memory>
#include <optional>
#include <string>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/GivenCells.h"
#include "cli/ScheduleEdit.h"

namespace tarvimo::cli {

namespace {

// The constructor hands the fields to the declared operand and options; Run then applies them to
// one row inside a single edit.
class TSetCommand final : public TScheduleCommand {
public:
    TSetCommand()
        : TScheduleCommand("set",
                           "Changes the given cells of a row, checked as for add; --options \"\"\n"
                           "empties its run options.") {
        Declare(RowOperand(row_));
        for (TOption& option : CellOptions(cells_)) Declare(std::move(option));
        Declare(RunOptionsOption(options_));
    }

    int Run() override {
        EditSchedule(false, [&](TScheduleTable& table) {
            // Comes before the writes: row 0, or one past the last, throws while the table is
            // still untouched.
            RequireRow(table, row_);
            WriteGivenCells(cells_, table, row_);
            WriteGivenRunOptions(options_, table, row_);
            // Follows the writes because it is given the table, and so sees the row with its new
            // cells in place.
            CheckTiming(cells_, table, row_);
            WarnOfUnreadUnit(cells_);
            return true;
        });
        return kExitOk;
    }

private:
    int row_ = 0;
    TGivenCells cells_;
    // Unset when the option is not given, which differs from a given empty text: that one empties
    // the cell.
    std::optional<std::string> options_;
};

}  // namespace

std::unique_ptr<TCommand> NewSetCommand() {
    return std::make_unique<TSetCommand>();
}

}  // namespace tarvimo::cli
