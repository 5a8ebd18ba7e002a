#pragma once

#include <string>

namespace qn {

// The shortest decimal text that reads back to the same double. Whole numbers keep ".0" (900.0); plain
// notation is used while the decimal point lies within 16 digits of the first digit, from 0.00001 up to
// below 1e16, and exponent notation ("1e16", "1.5e-7") only beyond. Not-a-number and the infinities give
// "NaN", "inf" and "-inf"; JSON writers put null in their place.
[[nodiscard]] std::string shortest_float_text(double value);

}  // namespace qn
