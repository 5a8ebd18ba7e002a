#include "core/http/http_status_error.hpp"

#include <gtest/gtest.h>

namespace qn {
namespace {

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
