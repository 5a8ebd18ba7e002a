// How amounts and their units read in the quota messages the user sees.
#pragma once

#include <string>
#include <string_view>

namespace qn {

// An amount for messages: rounded to four decimals (exact ties to even), trailing zeros and point dropped,
// never in exponent form; "NaN", "inf" and "-inf" for the special values. 12.5 → "12.5", 1/3 → "0.3333".
[[nodiscard]] std::string format_number(double x);

// What follows an amount of the unit in a message: " 次" for "requests", "%" for "percent", " 美元" for
// "usd", else a blank and the unit itself.
[[nodiscard]] std::string unit_suffix(std::string_view unit);

}  // namespace qn
