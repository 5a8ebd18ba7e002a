// Tests of RFC 3339 times: offsets read into UTC, the parser's rejections, the fewest exact fraction digits.
#include "core/time/rfc3339.hpp"

#include <gtest/gtest.h>

namespace qn {
namespace {

TEST(Rfc3339, ReadsAnyOffsetIntoUtc) {
    const struct {
        std::string_view text;
        std::string_view utc;
    } cases[] = {
        {"2025-03-01T08:00:00+08:00", "2025-03-01T00:00:00Z"},
        {"2025-03-01T00:00:00Z", "2025-03-01T00:00:00Z"},
        {"2025-03-01t00:00:00z", "2025-03-01T00:00:00Z"},
        {"2025-03-01 00:00:00 UTC", "2025-03-01T00:00:00Z"},
        {"2025-03-01T00:00:00uTc", "2025-03-01T00:00:00Z"},
        {"2025-02-28T23:30:00-01:30", "2025-03-01T01:00:00Z"},
        {"2025-03-01T05:30:00+0530", "2025-03-01T00:00:00Z"},
        {"2024-12-31T23:59:59.5-00:01", "2025-01-01T00:00:59.500Z"},
        {"2025-03-01T00:00:00.12Z", "2025-03-01T00:00:00.120Z"},
        {"2025-03-01T00:00:00.1234567Z", "2025-03-01T00:00:00.123456700Z"},
        {"2025-03-01T00:00:00.0000010009Z", "2025-03-01T00:00:00.000001Z"},
        {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00Z"},
        {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
        {"9999-12-31T23:59:59.999999999Z", "9999-12-31T23:59:59.999999999Z"},
        {"1969-12-31T23:59:59.000000001Z", "1969-12-31T23:59:59.000000001Z"},
    };
    for (const auto& c : cases) {
        auto t = parse_rfc3339(c.text);
        ASSERT_TRUE(t) << c.text << ": " << t.error();
        EXPECT_EQ(format_rfc3339(*t), c.utc) << c.text;
    }
}

TEST(Rfc3339, RejectsWithTheParserMessage) {
    const struct {
        std::string_view text;
        std::string_view error;
    } cases[] = {
        {"", "premature end of input"},
        {"2025-03-01", "premature end of input"},
        {"2025-03-01T00:00:00", "premature end of input"},
        {"2025-03-01X00:00:00Z", "input contains invalid characters"},
        {"2025-3-01T00:00:00Z", "input contains invalid characters"},
        {"2025-03-01T00:00:00.Z", "input contains invalid characters"},
        {"2025-03-01T00:00:00+8:00", "input contains invalid characters"},
        {"2025-03-01T00:00:00ZZ", "trailing input"},
        {"2025-03-01T00:00:00Z ", "trailing input"},
        {"2025-02-29T00:00:00Z", "input is out of range"},
        {"2025-13-01T00:00:00Z", "input is out of range"},
        {"2025-03-01T24:00:00Z", "input is out of range"},
        {"2025-03-01T00:00:60Z", "input is out of range"},
        {"2025-03-01T00:00:00+24:00", "input is out of range"},
        {"0001-01-01T00:00:00+00:01", "input is out of range"},
        {"9999-12-31T23:59:59-00:01", "input is out of range"},
    };
    for (const auto& c : cases) {
        auto t = parse_rfc3339(c.text);
        ASSERT_FALSE(t) << c.text;
        EXPECT_EQ(t.error(), c.error) << c.text;
    }
}

TEST(Rfc3339, WritesTheFewestExactFractionDigits) {
    const std::chrono::sys_seconds day{std::chrono::sys_days{std::chrono::year{2025} / 3 / 1}};
    const struct {
        std::uint32_t nanos;
        std::string_view text;
    } cases[] = {
        {0, "2025-03-01T00:00:00Z"},
        {120'000'000, "2025-03-01T00:00:00.120Z"},
        {1'000, "2025-03-01T00:00:00.000001Z"},
        {123'456'700, "2025-03-01T00:00:00.123456700Z"},
        {1, "2025-03-01T00:00:00.000000001Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_rfc3339(UtcTime{day, c.nanos}), c.text);
    }
}

}  // namespace
}  // namespace qn
