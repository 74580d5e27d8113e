// add: a new row at the end, one save.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/DateTimeArgument.h"
#include "cli/GivenCells.h"
#include "cli/ScheduleSource.h"

namespace tarvimo::cli {

namespace {

// Parsing and editing are split: the constructor binds the command's options to the members, and
// Run copies those members into one table row inside the callback it gives EditSchedule. The
// callback picks the row, fills it, has its timing checked and sets the marker last. The row's
// number leaves the callback through a captured local.
class TAddCommand final : public TScheduleCommand {
public:
    TAddCommand()
        : TScheduleCommand("add",
                           "Adds a row at the end (into a last row left empty) and prints its number.\n"
                           "--at (" +
                               std::string(kNextRunArgumentShape) +
                               ") and --cycle are checked by the scheduler's\n"
                               "own rules first; --off adds it switched off. --options sets the row's run\n"
                               "options, such as \"Einzeln, H\u00F6chstens 30 Minuten\".") {
        // Only these three options get their own message for being left out; the others are
        // declared as CellOptions made them.
        for (TOption& option : CellOptions(cells_)) {
            if (option.name == "--program") option.missing = "add needs --program";
            if (option.name == "--at")
                option.missing = "add needs --at " + std::string(kNextRunArgumentShape);
            if (option.name == "--cycle")
                option.missing = "add needs --cycle, such as \"1 Tag Montag Freitag\"";
            Declare(std::move(option));
        }
        Declare(RunOptionsOption(options_));
        Declare(SwitchOption("--off", off_));
    }

    int Run() override {
        int added = 0;
        EditSchedule(true, [&](TScheduleTable& table) {
            // A last row left empty (a new schedule has one) is taken rather than kept.
            int row = table.RowCount() - 1;
            // Row 0 is never reused, and the test before || keeps RowIsBlank from seeing row -1 of
            // an empty table. With 5 rows, a blank row 4 is filled; otherwise row 5 is inserted.
            if (row < 1 || !RowIsBlank(table, row)) {
                row = table.RowCount();
                table.InsertRow(row);
            }
            WriteGivenCells(cells_, table, row);
            WriteGivenRunOptions(options_, table, row);
            CheckTiming(cells_, table, row);
            WarnOfUnreadUnit(cells_);
            table.SetCell(scMarker, row, off_ ? kMarkerOff : "");
            added = row;
            return true;
        });
        // Printed after EditSchedule returns, so an exception from it leaves no number on stdout.
        std::printf("%d\n", added);
        return kExitOk;
    }

private:
    TGivenCells cells_;
    std::optional<std::string> options_;
    bool off_ = false;
};

}  // namespace

std::unique_ptr<TCommand> NewAddCommand() {
    return std::make_unique<TAddCommand>();
}

}  // namespace tarvimo::cli
