#pragma once
// Instants given on the command line (--at, --from).

#include <optional>
#include <string>

#include "core/DateTime.h"

namespace tarvimo::cli {

// "DD.MM.YYYY", optionally followed by " hh:mm", ":ss" and ".zzz" (1 to 3 digits of a
// second), local time. nullopt for any other text or a date or time that does not exist.
std::optional<TScheduleDateTime> ParseDateTimeArgument(const std::string& text);

}  // namespace tarvimo::cli
