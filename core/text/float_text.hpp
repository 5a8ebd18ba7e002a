#pragma once

#include <optional>
#include <string_view>

namespace qn {

enum class FloatWords { rejected, accepted };

// Reads the whole of `s` as a decimal floating-point number: an optional sign, digits with an optional decimal
// point and fraction (at least one digit), an optional exponent. With FloatWords::accepted the words inf,
// infinity and nan in any letter case are numbers too. No white space, locale, hexadecimal or digit grouping;
// values too large for a double become an infinity, values too small a zero.
[[nodiscard]] std::optional<double> parse_float_text(std::string_view s, FloatWords words = FloatWords::rejected);

}  // namespace qn
