// Reading decimal numbers from text exactly, and writing a double in its shortest round-trip form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qn {

enum class FloatWords { rejected, accepted };

// Reads the whole of `s` as a decimal floating-point number: an optional sign, digits with an optional
// decimal point and fraction (at least one digit), an optional exponent. With FloatWords::accepted the words
// inf, infinity and nan in any letter case are numbers too. No white space, locale, hexadecimal or digit
// grouping; values too large for a double become an infinity, values too small a zero.
[[nodiscard]] std::optional<double> parse_float_text(std::string_view s,
                                                     FloatWords words = FloatWords::rejected);

// The shortest decimal text that reads back to the same double. Whole numbers keep ".0" (900.0); plain
// notation is used while the decimal point lies within 16 digits of the first digit, from 0.00001 up to
// below 1e16, and exponent notation ("1e16", "1.5e-7") only beyond. Not-a-number and the infinities give
// "NaN", "inf" and "-inf"; JSON writers put null in their place.
[[nodiscard]] std::string shortest_float_text(double value);

}  // namespace qn
