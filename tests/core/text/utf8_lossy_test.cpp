// Tests of UTF-8 handling: lossy decoding replacing each maximal ill-formed part, the edges of well-formed
// sequences, and prefixes counted in characters.
#include "core/text/utf8_lossy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qn {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedPart) {
    const std::string r = "\uFFFD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain 文本 😀", "plain 文本 😀"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xE6\x96", r},  // a cut-off character is one replacement
        {"\xE6\x96"
         "x",
         r + "x"},
        {"\xC0\xAF", r + r},                  // overlong form
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
        {"\xF0\x9F\x98", r},
        {"\x80\x80", r + r},  // stray continuation bytes
        {"", ""},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(utf8_lossy(bytes), expected) << bytes;
}

// The edges of each range of well-formed sequences, and what lies just past them.
TEST(Utf8Valid, AcceptsExactlyTheWellFormedSequences) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {std::string("a\0b", 3), true},
        {"\x7F", true},
        {"\xC2\x80", true},
        {"\xC1\xBF", false},  // overlong two-byte form
        {"\xDF\xBF", true},
        {"\xDF", false},  // cut off
        {"\xE0\xA0\x80", true},
        {"\xE0\x9F\xBF", false},  // U+0800, and an overlong form
        {"\xED\x9F\xBF", true},
        {"\xED\xA0\x80", false},  // U+D7FF, and a surrogate
        {"\xEE\x80\x80", true},
        {"\xED\xBF\xBF", false},  // U+E000, and the last surrogate
        {"\xF0\x90\x80\x80", true},
        {"\xF0\x8F\xBF\xBF", false},  // U+10000, and an overlong form
        {"\xF4\x8F\xBF\xBF", true},
        {"\xF4\x90\x80\x80", false},  // U+10FFFF, and past it
        {"\xF5\x80\x80\x80", false},
        {"\xF8\x88\x80\x80\x80", false},
        {"\x80", false},
        {"a\xE4\xB8", false},  // a stray continuation; a cut-off end
        {"\xE4\xB8\x41", false},
        {"plain 文本 😀", true},
    };
    for (const auto& [bytes, valid] : cases) {
        EXPECT_EQ(is_valid_utf8(bytes), valid) << bytes;
        // Lossy decoding changes exactly the texts that are not valid.
        EXPECT_EQ(utf8_lossy(bytes) == bytes, valid) << bytes;
    }
}

TEST(Utf8Prefix, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8_prefix("额度接口", 2), "额度");
    EXPECT_EQ(utf8_prefix("a😀b", 2), "a😀");
    EXPECT_EQ(utf8_prefix("abc", 5), "abc");
    EXPECT_EQ(utf8_prefix("abc", 0), "");
}

TEST(Utf16Length, CountsUnitsAndRejectsInvalidUtf8) {
    EXPECT_EQ(utf16_length(""), 0u);
    EXPECT_EQ(utf16_length("abc"), 3u);
    EXPECT_EQ(utf16_length("é中\U0001F511"), 4u);
    EXPECT_EQ(utf16_length(std::string("\0", 1)), 1u);
    const std::string invalid[] = {"\x80",
                                   "\xc0\x80",
                                   "\xe0\x80\x80",
                                   "\xed\xbf\xbf",
                                   "\xf4\x90\x80\x80",
                                   "\xe4\xb8",
                                   "\xf8\x88\x80\x80\x80"};
    for (const auto& text : invalid) EXPECT_EQ(utf16_length(text), std::nullopt);
}

}  // namespace
}  // namespace qn
