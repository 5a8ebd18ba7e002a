// Tests of the shortest float text: its point, exponents only at the extremes, every value read back exactly.
#include "core/text/float_text.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace qn {
namespace {

// Checks the text of doubles in two ways: a table fixes the exact form for chosen values, and a
// loop over random bit patterns shows that the text reads back to the same double. The table marks
// where exponents begin: 1e15 is written out but 1e16 is not, and 0.00001 is but 0.000001 is not.
TEST(FloatText, ShortestFormKeepsAPointAndAvoidsExponentsInTheNormalRange) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {900, "900.0"},
        {1, "1.0"},
        {0, "0.0"},
        {-0.0, "-0.0"},
        {0.9, "0.9"},
        {1000000, "1000000.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {-123.456, "-123.456"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1.5e16, "1.5e16"},
        {12345678901234567.0, "1.2345678901234568e16"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.25e-7, "1.25e-7"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shortest_float_text(c.value), c.text);
    }
}

TEST(FloatText, EveryFiniteValueReadsBackExactly) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double value = 0;
        static_assert(sizeof value == sizeof bits);
        std::memcpy(&value, &bits, sizeof value);
        // Random bits can also form infinities and NaNs, which this test leaves out.
        if (!std::isfinite(value)) {
            continue;
        }
        const std::string text = shortest_float_text(value);
        double back = 0;
        const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
        ASSERT_EQ(r.ec, std::errc{}) << text;
        // Reading must use up the whole text, not just a valid beginning.
        ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
        // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
        ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;
    }
}

}  // namespace
}  // namespace qn
