#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace qn {

// The number of UTF-16 code units the text takes, or nothing when it is not valid UTF-8 (overlong forms,
// surrogate code points and values above U+10FFFF are invalid; U+0000 is a character like any other).
std::optional<std::size_t> utf16_length(std::string_view utf8);

}  // namespace qn
