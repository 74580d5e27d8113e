// remove ROW: a row taken out, the rows below moving up, one save.

#include <memory>

#include "cli/CliError.h"
#include "cli/Command.h"
#include "cli/CommandOptions.h"
#include "cli/ScheduleEdit.h"

namespace tarvimo::cli {

namespace {

// Deletes one row given on the command line. Run hands EditSchedule a function that checks the row
// and then deletes it, so both steps work on the same table, the one being edited, and no row
// number is carried over from an earlier read.
class TRemoveCommand final : public TScheduleCommand {
public:
    TRemoveCommand()
        : TScheduleCommand("remove",
                           "Removes a row; the rows below move up by one.\n"
                           "Every change is saved only over the version of the file it read: a file\n"
                           "changed meanwhile is left alone (exit status 2), texts without a\n"
                           "Windows-1252 form are refused.") {
        Declare(RowOperand(row_));
    }

    int Run() override {
        EditSchedule(false, [&](TScheduleTable& table) {
            // Has to come before DeleteRow: row_ is the user's number and may not exist in this
            // table.
            RequireRow(table, row_);
            table.DeleteRow(row_);
            return true;
        });
        return kExitOk;
    }

private:
    int row_ = 0;
};

}  // namespace

std::unique_ptr<TCommand> NewRemoveCommand() {
    return std::make_unique<TRemoveCommand>();
}

}  // namespace tarvimo::cli
