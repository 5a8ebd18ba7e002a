// Tests of an answer status's failure text (the server's phrase, else the standard one) and the error range.
#include "core/http/http_status_error.hpp"

#include <gtest/gtest.h>

namespace qn {
namespace {

// Feeds a table of statuses and server phrases to http_status_error_text, then probes the borders
// of is_error_status. An empty phrase stands for a server that sent none. A status with no
// standard phrase, such as 460, leaves just the number in the brackets.
TEST(HttpStatusErrorText, TheServersPhraseElseTheStandardOne) {
    const struct {
        unsigned status;
        std::string_view reason;
        // The text stays UTF-8 even if the phrase is not: the lone byte 0xFF must come out as
        // U+FFFD.
        std::string text;
    } cases[] = {
        {404, "", "HTTP status client error (404 Not Found) for url (u)"},
        {503, "", "HTTP status server error (503 Service Unavailable) for url (u)"},
        {401, "Key Rejected", "HTTP status client error (401 Key Rejected) for url (u)"},
        {500, "Kaputt \xFF", "HTTP status server error (500 Kaputt \uFFFD) for url (u)"},
        {425, "", "HTTP status client error (425 Too Early) for url (u)"},
        {460, "", "HTTP status client error (460) for url (u)"},
        {499, "", "HTTP status client error (499) for url (u)"},
        {599, "Timed Out", "HTTP status server error (599 Timed Out) for url (u)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(http_status_error_text(c.status, c.reason, "u"), c.text) << c.status;
    EXPECT_TRUE(is_error_status(400));
    EXPECT_FALSE(is_error_status(399));
    EXPECT_FALSE(is_error_status(600));
}

}  // namespace
}  // namespace qn
