// Percent-decoding of URL paths and form-encoded text.
#pragma once

#include <string>
#include <string_view>

namespace qn {

// The value of one hexadecimal digit (either letter case), or -1.
[[nodiscard]] int hex_digit_value(char c);

// Turns each "%XY" into its byte; a '%' not followed by two hexadecimal digits stays as it is. With
// `plus_as_space`, '+' becomes a space first, as in form-encoded text.
[[nodiscard]] std::string percent_decode(std::string_view text, bool plus_as_space = false);

}  // namespace qn
