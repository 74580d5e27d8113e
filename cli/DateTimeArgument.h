#pragma once
// Instants given on the command line (--at, --from).

#include <optional>
#include <string>
#include <string_view>

#include "core/DateTime.h"

namespace tarvimo::cli {

// "DD.MM.YYYY", optionally followed by " hh:mm", ":ss" and ".zzz" (1 to 3 digits of a
// second), local time. nullopt for any other text or a date or time that does not exist.
std::optional<TScheduleDateTime> ParseDateTimeArgument(const std::string& text);

// How usage texts and messages show the two kinds of date and time the commands take: an
// instant read by ParseDateTimeArgument (tick --at, next --from), and a next run as its cell
// takes it (add and set --at), to the second.
inline constexpr std::string_view kDateTimeArgumentShape = "\"DD.MM.YYYY hh:mm[:ss[.zzz]]\"";
inline constexpr std::string_view kNextRunArgumentShape = "\"DD.MM.YYYY hh:mm[:ss]\"";

}  // namespace tarvimo::cli
