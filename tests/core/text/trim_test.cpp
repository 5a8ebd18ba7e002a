// Tests of trimming: the whole Unicode White_Space set at both ends; zero-width, stray and inner bytes stay.
#include "core/text/trim.hpp"

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(TrimUnicodeSpace, TrimsTheWholeUnicodeWhiteSpaceSetAtBothEnds) {
    const struct {
        std::string_view text;
        std::string_view trimmed;
    } cases[] = {
        {"", ""},
        {" \t\n\v\f\r", ""},
        {"  a b  ", "a b"},
        {"\xC2\x85\xC2\xA0"
         "x"
         "\xE1\x9A\x80",
         "x"},  // U+0085, U+00A0, U+1680
        {"\xE2\x80\x80\xE2\x80\x8A"
         "x"
         "\xE2\x80\xA8\xE2\x80\xA9",
         "x"},  // U+2000, U+200A, U+2028, U+2029
        {"\xE2\x80\xAF\xE2\x81\x9F\xE3\x80\x80"
         "\xE4\xB8\xAD"
         "\xE3\x80\x80",
         "\xE4\xB8\xAD"},  // U+202F U+205F U+3000
        {"\xE2\x80\x8B"
         "x"
         "\xE2\x80\x8B",
         "\xE2\x80\x8B"
         "x"
         "\xE2\x80\x8B"},  // U+200B is not white space
        {"\xEF\xBB\xBF"
         "x",
         "\xEF\xBB\xBF"
         "x"},                         // nor is U+FEFF
        {" \xA0x\xA0 ", "\xA0x\xA0"},  // stray bytes stay
        {" a\xE3\x80\x80"
         "b ",
         "a\xE3\x80\x80"
         "b"},  // inner white space stays
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_unicode_space(c.text), c.trimmed) << c.text;
    }
}

}  // namespace
}  // namespace qn
