// Blanks are trimmed byte by byte; Unicode white space is found by its UTF-8 form, without decoding.
#include "core/text/trim.hpp"

#include <cstdint>

namespace qn {
namespace {

// Trims by measuring the white space character at one end of a view and cutting that many bytes
// until the measure is 0. The front and back measures share this table and mirror each other, so a
// change to one belongs in the other too. Blank trimming bypasses both and compares single bytes.
// The results are views into the caller's bytes, which must outlive them.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Every White_Space character is at most three bytes long in UTF-8.
std::size_t space_length_at_end(std::string_view s) {
    if (s.empty()) return 0;
    // Counts from the end, so b(1) is the last byte. The unsigned cast matters where char is
    // signed, as bytes from 0x80 up would be negative there.
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[s.size() - i]); };
    if (b(1) < 0x80) return is_white_space(b(1)) ? 1 : 0;
    // U+0085 and U+00A0 are the only two-byte members of the set; a lone 0x85 or 0xA0 does not
    // match.
    if (s.size() >= 2 && b(2) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() >= 3 && (b(3) & 0xF0) == 0xE0 && (b(2) & 0xC0) == 0x80 && (b(1) & 0xC0) == 0x80) {
        const char32_t c = (static_cast<char32_t>(b(3) & 0x0F) << 12) |
                           (static_cast<char32_t>(b(2) & 0x3F) << 6) | static_cast<char32_t>(b(1) & 0x3F);
        return is_white_space(c) ? 3 : 0;
    }
    return 0;
}

}  // namespace

std::size_t leading_unicode_space_length(std::string_view s) {
    if (s.empty()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    if (b(0) < 0x80) return is_white_space(b(0)) ? 1 : 0;
    if (s.size() >= 2 && b(0) == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (s.size() >= 3 && (b(0) & 0xF0) == 0xE0 && (b(1) & 0xC0) == 0x80 && (b(2) & 0xC0) == 0x80) {
        // Joins 4, 6 and 6 payload bits: E2 80 83 gives 0x2000 + 0 + 3 = U+2003.
        const char32_t c = (static_cast<char32_t>(b(0) & 0x0F) << 12) |
                           (static_cast<char32_t>(b(1) & 0x3F) << 6) | static_cast<char32_t>(b(2) & 0x3F);
        return is_white_space(c) ? 3 : 0;
    }
    return 0;
}

std::string_view trim_unicode_space(std::string_view s) {
    while (const std::size_t n = leading_unicode_space_length(s)) s.remove_prefix(n);
    while (const std::size_t n = space_length_at_end(s)) s.remove_suffix(n);
    // Text made up of spaces alone is emptied by the first loop, and the second then stops at
    // once.
    return s;
}

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace qn
