// Tests of numbers and unit suffixes in quota messages: four decimals, no trailing zeros, ties, NaN, inf.
#include "core/quota/quota_format.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(FormatNumber, FourDecimalsWithoutTrailingZeros) {
    const std::pair<double, std::string> cases[] = {
        {12.5, "12.5"},
        {3, "3"},
        {0, "0"},
        {1.0 / 3, "0.3333"},
        {2.0 / 3, "0.6667"},
        {0.00004, "0"},
        {0.00005, "0.0001"},  // the double is slightly above the tie
        {1234567, "1234567"},
        {0.99995, "1"},
        {1e21, "1000000000000000000000"},
        {-2.25, "-2.25"},
        {100, "100"},
        {0.5, "0.5"},
        {2.00005, "2"},       // slightly below the tie
        {1.00005, "1.0001"},  // slightly above it
        {0.03125, "0.0312"},  // an exact tie goes to the even digit
        {0.09375, "0.0938"},  // an exact tie goes to the even digit
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [x, expected] : cases) EXPECT_EQ(qn::format_number(x), expected) << x;
    EXPECT_EQ(qn::format_number(std::numeric_limits<double>::max()).size(), 309u);
}

TEST(UnitSuffix, KnownUnitsAndTheRest) {
    EXPECT_EQ(qn::unit_suffix("requests"), " 次");
    EXPECT_EQ(qn::unit_suffix("percent"), "%");
    EXPECT_EQ(qn::unit_suffix("usd"), " 美元");
    EXPECT_EQ(qn::unit_suffix("tokens"), " tokens");
    EXPECT_EQ(qn::unit_suffix("Requests"), " Requests");
    EXPECT_EQ(qn::unit_suffix(""), " ");
}

}  // namespace
