#pragma once

#include <string>
#include <string_view>

namespace qn {

// The bytes read as UTF-8, every invalid sequence replaced by U+FFFD (one replacement per maximal
// ill-formed subpart, as the WHATWG decoder does). Valid text comes back unchanged.
[[nodiscard]] std::string repair_utf8(std::string_view bytes);

}  // namespace qn
