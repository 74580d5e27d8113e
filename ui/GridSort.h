#pragma once
// The sortable grid's ordering of rows by one column. The column's kind is decided over
// all its texts: numbers when every text is a number, else date-times when every text is
// one, else times of day, else text. One empty text therefore makes the column text.
// Texts compare by byte value after a-z became A-Z (umlauts keep their codes). The sort
// is stable in both directions: descending only reverses unequal keys.

#include <optional>
#include <string_view>
#include <vector>

#include "core/DateTime.h"

enum class TSortKind { skNumber, skDateTime, skTime, skText };

// The locale's number conventions: blanks around, a sign, digits with the decimal
// separator, an exponent. No thousands separators.
std::optional<double> ParseLocaleNumber(std::string_view text, char decimalSeparator);
// Hours and minutes, optionally seconds, with the locale's time separator.
std::optional<double> ParseTimeOfDay(std::string_view text, char timeSeparator);

TSortKind DetectSortKind(const std::vector<std::string_view>& texts, char decimalSeparator,
                         const tarvimo::TDateLocale& locale);

// The order of the texts' indexes after the sort: result[i] is the index of the text
// that goes to place i.
std::vector<int> SortedOrder(const std::vector<std::string_view>& texts, bool descending,
                             char decimalSeparator, const tarvimo::TDateLocale& locale,
                             TSortKind* kind = nullptr);
