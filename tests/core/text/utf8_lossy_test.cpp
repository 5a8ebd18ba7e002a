#include "core/text/utf8_lossy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qn {
namespace {

TEST(Utf8Lossy, ReplacesEachMaximalIllFormedPart) {
    const std::string r = "\uFFFD";
    const std::pair<std::string, std::string> cases[] = {
        {"plain 文本 😀", "plain 文本 😀"},
        {"a\xFF" "b", "a" + r + "b"},
        {"\xE6\x96", r},                              // a cut-off character is one replacement
        {"\xE6\x96" "x", r + "x"},
        {"\xC0\xAF", r + r},                          // overlong form
        {"\xED\xA0\x80", r + r + r},                  // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},          // beyond U+10FFFF
        {"\xF0\x9F\x98", r},
        {"\x80\x80", r + r},                          // stray continuation bytes
        {"", ""},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(utf8_lossy(bytes), expected) << bytes;
}

TEST(Utf8Prefix, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8_prefix("额度接口", 2), "额度");
    EXPECT_EQ(utf8_prefix("a😀b", 2), "a😀");
    EXPECT_EQ(utf8_prefix("abc", 5), "abc");
    EXPECT_EQ(utf8_prefix("abc", 0), "");
}

}  // namespace
}  // namespace qn
