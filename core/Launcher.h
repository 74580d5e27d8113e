#pragma once
// What the tick needs of a launcher: start a program, report whether it started.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/LaunchEvent.h"

namespace tarvimo {

// Which row a launch is for, so a launcher that keeps a journal can say so. Texts are
// views, valid during the call only.
struct TLaunchContext {
    int row = 0;                   // the table's row, 0 when unknown
    std::int64_t dueMs = 0;        // the next run that made it due (ms, as TClock counts), 0 for none
    std::string_view description;  // the row's description, Windows-1252
    // Who asked for it when not the tick (whose trigger the launcher is told): the
    // run-at-once command (Button) or a row run now as scheduled (RunNow).
    std::optional<TLaunchTrigger> trigger;
    // The row's time limit ("Höchstens ..."), 0 for none: a started program that outlives
    // it is stopped (core/ChildWatcher.h).
    std::int64_t timeLimitMs = 0;
};

class TLauncher {
public:
    virtual ~TLauncher() = default;
    // program: the cell's text untrimmed; parameters: trimmed by the caller.
    // Both are Windows-1252 bytes. True when the program was started.
    virtual bool LaunchProgram(std::string_view program, std::string_view parameters) = 0;

    // The tick's call: the same launch, with the row it is for. A launcher that keeps
    // no record of its launches need not care.
    virtual bool LaunchRow(const TLaunchContext& context, std::string_view program,
                           std::string_view parameters) {
        (void)context;
        return LaunchProgram(program, parameters);
    }

    // The tick's due row it does not launch, as its run was started already (`reason`,
    // UTF-8, says when and by whom): a launcher that keeps a record notes it there.
    virtual void SkipRow(const TLaunchContext& context, std::string_view program, std::string_view parameters,
                         const std::string& reason) {
        (void)context;
        (void)program;
        (void)parameters;
        (void)reason;
    }
};

}  // namespace tarvimo
