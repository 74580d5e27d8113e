#pragma once
// The cycle notation, e.g. "2 Stunden Montag Freitag": a count word, a unit keyword
// and the weekdays on which a row may run. All tests are case-sensitive substring
// tests on the untrimmed cell bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvimo {

class TClock;

struct TCycleParts {
    std::string countText;       // untrimmed
    std::string unitText;        // normally "Minuten", "Stunden", "Tage", "Wochen", "Monate"
    std::array<bool, 7> days{};  // Monday first
};

// Whole minutes; 0 or less means an invalid cycle (no count word, not a number, or
// a count times factor outside the signed 32-bit range).
std::int32_t CycleMinutes(std::string_view cycleText);
// CycleMinutes(cycleText) > 0, without the keyword search when the count alone
// decides (a count from 1 to 49710 is valid with every unit).
bool CycleIsValid(std::string_view cycleText);
// True when the text names the weekday (1 Sunday .. 7 Saturday).
bool CycleAllowsWeekday(std::string_view cycleText, int weekday);
// The same for the clock's weekday now.
bool CycleAllowsToday(std::string_view cycleText, const TClock& clock);

// True for a valid cycle without any unit keyword (so counted in minutes) that holds a
// word looking like another unit: "2 stunden Montag", "2 Std Montag", "5 Sekunden Montag".
// The cycle still counts as the notation says; this only lets the user hear of it.
bool CycleUnitNotRecognised(std::string_view cycleText);
// What the command line and the tool tips say of such a cycle, Windows-1252.
inline constexpr std::string_view kUnitNotRecognisedText = "keine Einheit erkannt: in Minuten gez\xE4hlt";

TCycleParts DecomposeCycleText(std::string_view cycleText);
std::string ComposeCycleText(const TCycleParts& parts);

// The count word read as the platform's integer conversion does: sign, decimal or
// $/x/X/0x/0X hexadecimal, 32-bit range. nullopt when it is no such number.
// Decimal: -2147483648..2147483647, anything beyond is no number. Hexadecimal: up to
// eight significant digits ($FFFFFFFF) filling the 32 bits, so $80000000..$FFFFFFFF
// wrap to negative values; a minus sign negates the wrapped value (-$FFFFFFFF is 1).
// No blanks anywhere, at least one digit after the sign and prefix.
std::optional<std::int32_t> ParseCountWord(std::string_view word);

// German day names, Monday first (index 0 Montag .. 6 Sonntag).
extern const std::array<std::string_view, 7> kDayNamesMondayFirst;

}  // namespace tarvimo
