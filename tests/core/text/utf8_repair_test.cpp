#include "core/text/utf8_repair.hpp"

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(RepairUtf8, OneReplacementPerMaximalIllFormedSubpart) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain 中文 😀", "plain 中文 😀"},
        {"\xFF", r},
        {"a\xE4\xB8", "a" + r},                   // a truncated sequence at the end
        {"\xE4\xB8x", r + "x"},                   // cut short by an ASCII byte
        {"\xC0\xAF", r + r},                      // overlong lead bytes are never valid
        {"\xED\xA0\x80", r + r + r},              // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},      // above U+10FFFF
        {"\xF0\x9F\x98", r},                      // three bytes of a four-byte sequence
        {"\x80\x80", r + r},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(repair_utf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qn
