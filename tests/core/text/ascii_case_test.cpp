// Tests of ASCII case folding: only A-Z and a-z fold; other bytes and non-ASCII letters compare as they are.
#include "core/text/ascii_case.hpp"

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(AsciiCase, OnlyAsciiLettersFold) {
    EXPECT_TRUE(equals_ignoring_ascii_case("Rolling", "rOLLING"));
    EXPECT_TRUE(equals_ignoring_ascii_case("Ä-x", "Ä-X"));
    EXPECT_FALSE(equals_ignoring_ascii_case("Ä", "ä"));
    EXPECT_FALSE(equals_ignoring_ascii_case("@", "`"));  // the bytes just before "A" and "a"
    EXPECT_FALSE(equals_ignoring_ascii_case("ab", "abc"));
    EXPECT_EQ(ascii_lowercase("X-RateLimit-Ä[Z]"), "x-ratelimit-Ä[z]");
}

}  // namespace
}  // namespace qn
