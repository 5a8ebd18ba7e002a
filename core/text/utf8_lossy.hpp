// Checking, repairing and cutting UTF-8 text that came from outside.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qn {

// The character that begins at `bytes[i]`, or where it stops being one. Well-formed means the ranges of
// Unicode's Table 3-7: no overlong forms, no surrogates, nothing past U+10FFFF.
struct Utf8Sequence {
    enum class Fault {
        none,              // a whole character of `length` bytes
        bad_lead,          // the byte at i cannot begin a character
        bad_continuation,  // the byte after the first `length` ones does not continue the character
        cut_off,           // the bytes end after the first `length` ones, before the character does
    };
    std::size_t length = 0;  // at least 1: with a fault, the maximal part of one that could have begun
    Fault fault = Fault::none;
};
[[nodiscard]] Utf8Sequence utf8_sequence_at(std::string_view bytes, std::size_t i);

// Whether `bytes` are well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no cut-off
// character. U+0000 is a character like any other.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// `bytes` as UTF-8 text: every ill-formed sequence (each maximal part of one that could have begun a
// character) is replaced by U+FFFD, the rest kept as it is.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

// The first `count` characters of a valid UTF-8 text (all of it when it is shorter).
[[nodiscard]] std::string_view utf8_prefix(std::string_view text, std::size_t count);

// The number of UTF-16 code units the text takes, or nothing when it is not valid UTF-8.
[[nodiscard]] std::optional<std::size_t> utf16_length(std::string_view utf8);

}  // namespace qn
