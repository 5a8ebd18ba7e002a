#include "core/text/utf8_repair.hpp"

#include <gtest/gtest.h>

#include "core/http/http_status_error.hpp"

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

TEST(HttpStatusErrorText, ClientAndServerErrorsWithTheirReasons) {
    EXPECT_EQ(http_status_error_text(404, "https://h/x"), "HTTP status client error (404 Not Found) for url (https://h/x)");
    EXPECT_EQ(http_status_error_text(503, "u"), "HTTP status server error (503 Service Unavailable) for url (u)");
    EXPECT_EQ(http_status_error_text(460, "u"), "HTTP status client error (460) for url (u)");
    EXPECT_TRUE(is_error_status(400));
    EXPECT_FALSE(is_error_status(399));
    EXPECT_FALSE(is_error_status(600));
}

}  // namespace
}  // namespace qn
