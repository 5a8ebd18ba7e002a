// Checking, repairing and cutting UTF-8 text that came from outside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qn {

// Whether `bytes` are well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no cut-off
// character. U+0000 is a character like any other.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 text: every ill-formed sequence (each maximal part of one that could have begun a
// character) is replaced by U+FFFD, the rest kept as it is.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// The first `count` characters of a valid UTF-8 text (all of it when it is shorter).
[[nodiscard]] std::string_view utf8_prefix(std::string_view text, std::size_t count);

}  // namespace qn
