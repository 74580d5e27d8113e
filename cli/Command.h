#pragma once
// One tarvimo-cli command: its name, the options and the word it takes, its usage line and
// its help, and what it does. Each command is a class of its own file, listed once in
// cli/CommandList.cpp; the command line (cli/CommandLine.h) reads the words into it.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ScheduleTable.h"
#include "document/ScheduleDocument.h"

namespace tarvimo::cli {

// An option a command takes. `take` reads the value into the command once the command is
// known, and throws TUsageError with the reason when it will not do.
struct TOption {
    std::string name;   // "--count"
    std::string value;  // the value's placeholder in the usage line; empty: a switch, no value
    std::function<void(const std::string& value)> take;
    std::string missing = {};  // not empty: the option must be given, and this is the reason when not
};

// The one word a command takes after its name and options (or after "--").
struct TOperand {
    std::string placeholder;  // "ROW", for the usage line
    std::function<void(const std::string& word)> take;
    std::string missing = {};  // the reason when it is left out; empty: it may be
};

class TCommand {
public:
    virtual ~TCommand() = default;
    TCommand(const TCommand&) = delete;
    TCommand& operator=(const TCommand&) = delete;

    const std::string& Name() const { return name_; }
    // "set ROW [--program P] ...": required options without brackets. `withFile` shows --file
    // too; the summary of every command names it once for all.
    std::string UsageLine(bool withFile) const;
    // How the summary of every command lists it, when not by its usage line.
    virtual std::string ListedAs() const { return UsageLine(false); }
    // The lines of help below the usage line.
    const std::string& Help() const { return help_; }
    // What `tarvimo-cli help NAME` and `tarvimo-cli NAME --help` print.
    std::string HelpText() const;

    const std::vector<TOption>& Options() const { return options_; }
    const TOption* FindOption(std::string_view name) const;
    // A word after the options. Throws TUsageError when the command takes none, or no more.
    void TakeOperand(const std::string& word);
    // Throws TUsageError when the operand is missing.
    void RequireOperand() const;

    // Does the command's work; returns the exit status (cli/CliError.h).
    virtual int Run() = 0;

protected:
    TCommand(std::string name, std::string help);

    void Declare(TOption option);
    void Declare(TOperand operand);

private:
    std::string name_;
    std::string help_;
    std::vector<TOption> options_;
    std::optional<TOperand> operand_;
    bool operandGiven_ = false;
};

// A schedule file read for a command: the document that holds it, and how far the read
// went.
struct TOpenSchedule {
    explicit TOpenSchedule(const std::string& path) : document(path) {}
    TScheduleDocument document;
    TLoadReport report;
};

// A command that works on a schedule file: it takes --file and reaches the file only
// through the helpers here.
class TScheduleCommand : public TCommand {
protected:
    TScheduleCommand(std::string name, std::string help);

    // --file, or the program's own "Tarvimo.cfg" (storage/ProgramPlaces.h).
    std::string SchedulePath() const;
    // Puts back an interrupted save and reads the file, saying on standard error what the
    // recovery did and, when `shortRead` is not empty, where reading stopped, followed by
    // `shortRead` ("later rows are not listed"). Throws TCommandError when the file cannot be
    // read (cli/ScheduleSource.h).
    std::unique_ptr<TOpenSchedule> OpenSchedule(std::string_view shortRead = {}) const;
    // Reads the file whole, lets `change` edit the table and saves it over the very version
    // read when `change` returns true (cli/ScheduleEdit.h). A missing file is a table with
    // the captions alone when `createMissing`.
    void EditSchedule(bool createMissing, const std::function<bool(TScheduleTable&)>& change) const;

private:
    std::string file_;
};

}  // namespace tarvimo::cli
