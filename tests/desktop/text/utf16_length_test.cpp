/*
 * Checks that text is measured in UTF-16 code units and that malformed UTF-8 gives no length at
 * all.
 */
#include "desktop/text/utf16_length.hpp"

#include <string>

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(Utf16Length, CountsUnitsAndRejectsInvalidUtf8) {
    EXPECT_EQ(utf16_length(""), 0u);
    EXPECT_EQ(utf16_length("abc"), 3u);
    // One unit each for the first two characters and a surrogate pair for the last: 1 + 1 + 2 = 4.
    EXPECT_EQ(utf16_length("é中\U0001F511"), 4u);
    EXPECT_EQ(utf16_length(std::string("\0", 1)), 1u);
    // Covers stray, overlong, surrogate, out-of-range, cut-off and five-byte sequences.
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
