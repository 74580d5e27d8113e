/*
 * Builds the option and operand records that several commands share. Each carries a callback that
 * holds a reference to the caller's field, so the field must live as long as the record. The
 * callbacks run while the command line is parsed, and those that expect a number or an instant
 * refuse a bad value with TUsageError.
 */
#include "cli/CommandOptions.h"

#include <charconv>
#include <utility>

#include "cli/CliError.h"
#include "cli/DateTimeArgument.h"

namespace tarvimo::cli {

namespace {

template <typename TNumber>
bool WholeNumber(const std::string& text, TNumber& number) {
    // from_chars takes no leading space or plus sign and reports overflow in ec. The end test
    // refuses a partly read text: "12x" stops after 12 with number already set to 12, so callers
    // must not use it after false.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

TOption SwitchOption(std::string name, bool& on) {
    return {std::move(name), "", [&on](const std::string&) { on = true; }};
}

TOption JsonOption(bool& json) {
    return SwitchOption("--json", json);
}

TOption CountOption(std::size_t& count) {
    return {
        "--count", "N", [&count](const std::string& value) {
            if (!WholeNumber(value, count) || count < 1 || count > 1'000'000)
                throw TUsageError("--count wants a whole number from 1 to 1000000, not \"" + value + "\"");
        }};
}

TOption RowOption(int& row) {
    return {"--row", "N", [&row](const std::string& value) {
                if (!WholeNumber(value, row) || row < 1)
                    throw TUsageError("--row wants a row number from 1 on, not \"" + value + "\"");
            }};
}

TOption DateTimeOption(std::string name, std::optional<TScheduleDateTime>& instant) {
    // The first name is copied, not moved, because the callback's capture is initialised after it
    // and needs the text for its message.
    return {name, std::string(kDateTimeArgumentShape), [name, &instant](const std::string& value) {
                instant = ParseDateTimeArgument(value);
                if (!instant) {
                    throw TUsageError(name + " wants " + std::string(kDateTimeArgumentShape) + ", not \"" +
                                      value + "\"");
                }
            }};
}

TOption TextOption(std::string name, std::string placeholder, std::optional<std::string>& text) {
    return {std::move(name), std::move(placeholder), [&text](const std::string& value) { text = value; }};
}

TOperand RowOperand(int& row) {
    return {"ROW",
            [&row](const std::string& word) {
                if (!WholeNumber(word, row) || row < 1)
                    throw TUsageError("a row number from 1 on is wanted, not \"" + word + "\"");
            },
            "which row? give its number"};
}

}  // namespace tarvimo::cli
