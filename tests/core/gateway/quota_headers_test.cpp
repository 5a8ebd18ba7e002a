// Tests of reading rate-limit headers: Retry-After values, and when a remaining count of zero blocks an
// account and for how long (reset durations, dates, Unix times, defaults).
#include "core/gateway/quota_headers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

// 2025-06-15T10:00:00.250Z, a Sunday.
const qn::UtcTime kNow = qn::UtcTime::from_unix_millis(1'749'981'600'250);

// Readable values end up between 1 and 3600 seconds: 0, -30 and a past date give 1, while 7200 and
// a date three hours ahead give 3600. A number must fit a signed 64-bit integer before it is
// clamped, so the largest such integer gives 3600 but 99999999999999999999 gives nothing.
// Fractions, units and ISO dates are not accepted here.
TEST(ParseRetryAfter, SecondsAndDates) {
    // An empty optional means the value cannot be read, which is not the same as 1, the shortest
    // wait for a readable value.
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"120", 120},
        {"+5", 5},
        {"0", 1},
        {"-30", 1},
        {"7200", 3600},
        {"  45\t", 45},
        {"9223372036854775807", 3600},
        {"-9223372036854775808", 1},
        {"99999999999999999999", std::nullopt},
        {"Sun, 15 Jun 2025 10:30:00 GMT", 1799},  // 29 min 59.75 s, the fraction cut off
        {"Sun, 15 Jun 2025 10:30:01 GMT", 1800},
        {"Sunday, 15-Jun-25 10:30:01 GMT", 1800},
        {"Sun Jun 15 10:30:01 2025", 1800},
        {"Sun, 15 Jun 2025 09:00:00 GMT", 1},
        {"Sun, 15 Jun 2025 13:00:00 GMT", 3600},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"", std::nullopt},
        {"+-5", std::nullopt},
        {"5 s", std::nullopt},
        {"2025-06-15T10:30:00Z", std::nullopt},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(qn::parse_retry_after(value, kNow), expected) << value;
}

// Measures the block from kNow, so the tables can hold plain durations; nullopt means that nothing
// blocks the account.
std::optional<std::int64_t> block_millis(const Headers& headers, const Names& names) {
    const auto block = qn::parse_quota_headers(headers, names, kNow);
    if (!block) return std::nullopt;
    return block->ends_at.unix_millis() - kNow.unix_millis();
}

struct ResetCase {
    std::string reset_value;
    std::int64_t block_ms;
};

// The remaining count is zero in each case, so only the reset value decides the length, which is
// kept between one second and one day: 20ms is raised to 1'000. Parts of a millisecond are
// dropped, so 30.0005 gives 30'000. A small plain number counts seconds from now, a large one is
// an instant: 1749981660.25 less 1749981600.25 is 60 s.
TEST(ParseQuotaHeaders, ResetReadings) {
    const ResetCase cases[] = {
        {"6m0s", 360'000},
        {"20ms", 1'000},
        {"1h30m", 5'400'000},
        {"1.5s", 1'500},
        {"2m3.5s", 123'500},
        {"30", 30'000},
        {"  30.0005 ", 30'000},
        {"0", 1'000},
        {"1749981660.25", 60'000},      // a Unix time in seconds
        {"1749981720250", 120'000},     // a Unix time in milliseconds
        {"1749981000", 1'000},          // an instant in the past
        {"1759981720250", 86'400'000},  // more than a day ahead
        {"Sun, 15 Jun 2025 10:05:00 GMT", 299'750},
        {"2025-06-15T12:05:00+02:00", 299'750},
        {"1h30", 60'000},  // no duration, no date: the default
        {"2d", 60'000},
        {"m", 60'000},
        {"1..5s", 60'000},
        {"", 60'000},
    };
    for (const auto& c : cases) {
        // The header arrives in mixed case but is asked for in lower case, so the lookup has to
        // ignore case.
        const Headers headers{{"X-RateLimit-Remaining-Requests", "0"},
                              {"x-ratelimit-reset-requests", c.reset_value}};
        EXPECT_EQ(block_millis(headers, {"x-ratelimit-remaining-requests"}), c.block_ms) << c.reset_value;
    }
}

TEST(ParseQuotaHeaders, ExhaustionAndNames) {
    // The configured name has a leading space, capitals and a trailing ideographic space (U+3000);
    // all must be normalised before the name can match.
    const auto block = qn::parse_quota_headers(
        Headers{{"x-ratelimit-remaining-requests", "0"}, {"x-ratelimit-reset-requests", "6m0s"}},
        Names{" X-RateLimit-Remaining-Requests\u3000"}, kNow);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->header, "x-ratelimit-remaining-requests");
    EXPECT_EQ(block->ends_at, qn::UtcTime::from_unix_millis(kNow.unix_millis() + 360'000));

    // A finite number at or below zero counts as exhausted, so -0.5e1, which is -5, blocks but 0.5
    // does not. Unlike the U+3000 in the name above, a no-break space after the value is not
    // trimmed and makes it unreadable. Unreadable values never block.
    const std::pair<std::string, std::optional<std::int64_t>> remaining_values[] = {
        {"0", 60'000},
        {"-3", 60'000},
        {"0.0", 60'000},
        {" -0.5e1 ", 60'000},
        {"5", std::nullopt},
        {"0.5", std::nullopt},
        {"", std::nullopt},
        {"none", std::nullopt},
        {"-inf", std::nullopt},
        {"0\x01", std::nullopt},
        {"0\xc2\xa0", std::nullopt},
    };
    for (const auto& [value, expected] : remaining_values) {
        EXPECT_EQ(block_millis({{"X-Remaining-Tokens", value}}, {"x-remaining-tokens"}), expected) << value;
    }

    // Defaults when no reset header can be read.
    EXPECT_EQ(block_millis({{"x-ratelimit-remaining-day", "0"}}, {"X-RateLimit-Remaining-Day"}), 3'600'000);
    // An hour window and the day window above share the same default of one hour.
    EXPECT_EQ(block_millis({{"x-ratelimit-remaining-hour", "0"}}, {"x-ratelimit-remaining-hour"}), 3'600'000);
    EXPECT_EQ(block_millis({{"x-ratelimit-remaining-minute", "0"}}, {"X-RateLimit-Remaining-Minute"}),
              60'000);
    // For this name the derived reset header is already the common one, so an unreadable value
    // leaves only the one-minute default.
    EXPECT_EQ(block_millis({{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "soon"}},
                           {"X-RateLimit-Remaining"}),
              60'000);
    // The derived reset name first, then the common one.
    EXPECT_EQ(block_millis({{"x-ratelimit-remaining-tokens", "0"}, {"x-ratelimit-reset", "90"}},
                           {"x-ratelimit-remaining-tokens"}),
              90'000);
    // A derived reset header that is present but unreadable does not end the search: the common
    // header is still tried, and its 90 seconds win over the default.
    EXPECT_EQ(block_millis({{"x-ratelimit-remaining-tokens", "0"},
                            {"x-ratelimit-reset-tokens", "bad"},
                            {"x-ratelimit-reset", "90"}},
                           {"x-ratelimit-remaining-tokens"}),
              90'000);
    // Names without "remaining", absent headers and names that are no header names are never consulted.
    EXPECT_EQ(block_millis({{"x-ratelimit-limit-tokens", "0"}}, {"x-ratelimit-limit-tokens"}), std::nullopt);
    // The exhausted header was not asked for and the one asked for is absent, so a similar prefix
    // is not enough.
    EXPECT_EQ(block_millis({{"x-ratelimit-remaining", "0"}}, {"x-ratelimit-remaining-requests"}),
              std::nullopt);
    EXPECT_EQ(block_millis({{"bad remaining", "0"}}, {"bad remaining"}), std::nullopt);
    EXPECT_EQ(block_millis({}, {}), std::nullopt);
}

TEST(ParseQuotaHeaders, TheLatestEndWinsAndTiesKeepTheFirst) {
    // Headers a, b and c are exhausted for 60, 600 and 600 seconds. Header d has the longest
    // reset, 900, but one request left, so its reset must not count.
    const Headers headers{{"a-remaining", "0"}, {"a-reset", "60"},  {"b-remaining", "0"}, {"b-reset", "600"},
                          {"c-remaining", "0"}, {"c-reset", "600"}, {"d-remaining", "1"}, {"d-reset", "900"}};
    const auto block = qn::parse_quota_headers(
        headers, Names{"a-remaining", "b-remaining", "c-remaining", "d-remaining"}, kNow);
    ASSERT_TRUE(block.has_value());
    // Headers b and c end at the same instant; a later equal end must not replace the one already
    // found.
    EXPECT_EQ(block->header, "b-remaining");
    EXPECT_EQ(block->ends_at.unix_millis() - kNow.unix_millis(), 600'000);
}

}  // namespace
