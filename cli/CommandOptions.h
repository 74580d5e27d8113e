#pragma once
// The options and words that several commands take, declared once: each command binds
// them to its own fields.

#include <cstddef>
#include <optional>
#include <string>

#include "cli/Command.h"
#include "core/DateTime.h"

namespace tarvimo::cli {

// A switch that takes no value ("--json", "--write").
TOption SwitchOption(std::string name, bool& on);
// --json: one JSON document instead of lines.
TOption JsonOption(bool& json);
// --count N, from 1 to 1000000.
TOption CountOption(std::size_t& count);
// --row N, a row number from 1 on.
TOption RowOption(int& row);
// An instant (kDateTimeArgumentShape), local time.
TOption DateTimeOption(std::string name, std::optional<TScheduleDateTime>& instant);
// A text kept as given (UTF-8, as typed).
TOption TextOption(std::string name, std::string placeholder, std::optional<std::string>& text);

// ROW: the row that set, enable, disable and remove change.
TOperand RowOperand(int& row);

}  // namespace tarvimo::cli
