/*
 * Keeps what a command declares for the parser, and gives schedule commands their way to the file.
 * Constructors fill the option list and the operand; the parser then finds options by name, passes
 * words to TakeOperand and calls RequireOperand, all before Run. The --file value collected on the
 * way decides which path SchedulePath gives to OpenSchedule and EditSchedule.
 */
#include "cli/Command.h"

#include <utility>

#include "cli/CliError.h"
#include "cli/ScheduleEdit.h"
#include "cli/ScheduleSource.h"
#include "storage/ScheduleFile.h"

namespace tarvimo::cli {

TCommand::TCommand(std::string name, std::string help) : name_(std::move(name)), help_(std::move(help)) {}

void TCommand::Declare(TOption option) {
    options_.push_back(std::move(option));
}

void TCommand::Declare(TOperand operand) {
    operand_ = std::move(operand);
}

std::string TCommand::UsageLine(bool withFile) const {
    std::string line = name_;
    if (operand_) line += " " + operand_->placeholder;
    for (const TOption& option : options_) {
        if (option.name == "--file" && !withFile) continue;
        std::string shown = option.name;
        if (!option.value.empty()) shown += " " + option.value;
        // An option with a missing reason is required and stands bare; the others get brackets.
        // With the value N, --row shows as "[--row N]" when optional and as "--row N" when
        // required.
        line += option.missing.empty() ? " [" + shown + "]" : " " + shown;
    }
    return line;
}

std::string TCommand::HelpText() const {
    return "Usage: tarvimo-cli " + UsageLine(true) + "\n\n" + help_ + "\n";
}

const TOption* TCommand::FindOption(std::string_view name) const {
    for (const TOption& option : options_) {
        // The pointer leads into options_, so a later Declare may leave it dangling.
        if (option.name == name) return &option;
    }
    return nullptr;
}

void TCommand::TakeOperand(const std::string& word) {
    if (!operand_ || operandGiven_) throw TUsageError("unexpected argument \"" + word + "\"");
    operand_->take(word);
    operandGiven_ = true;
}

void TCommand::RequireOperand() const {
    if (operand_ && !operandGiven_ && !operand_->missing.empty()) throw TUsageError(operand_->missing);
}

TScheduleCommand::TScheduleCommand(std::string name, std::string help)
    : TCommand(std::move(name), std::move(help)) {
    Declare({"--file", "PATH", [this](const std::string& value) {
                 // An empty file_ means the default path in SchedulePath, so "--file=" has to be
                 // refused here or the command would quietly work on the default file.
                 if (value.empty()) throw TUsageError("--file needs a file name");
                 file_ = value;
             }});
}

std::string TScheduleCommand::SchedulePath() const {
    return file_.empty() ? ScheduleFilePath() : file_;
}

std::unique_ptr<TOpenSchedule> TScheduleCommand::OpenSchedule(std::string_view shortRead) const {
    auto open = std::make_unique<TOpenSchedule>(SchedulePath());
    open->report = ReadSchedule(open->document, shortRead);
    return open;
}

void TScheduleCommand::EditSchedule(bool createMissing,
                                    const std::function<bool(TScheduleTable&)>& change) const {
    EditScheduleFile(SchedulePath(), createMissing, change);
}

}  // namespace tarvimo::cli
