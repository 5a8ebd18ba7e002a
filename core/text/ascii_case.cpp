// Lowering and comparing texts one byte at a time.
#include "core/text/ascii_case.hpp"

#include <algorithm>

namespace qn {

std::string ascii_lowercase(std::string_view s) {
    std::string lowered(s);
    for (char& c : lowered) c = ascii_lower(c);
    return lowered;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace qn
