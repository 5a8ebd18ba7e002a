// Tests of turning catalog quotas into local limits: caps from the margin and their labels, which units and
// periods count, windows from reset texts, one limit per unit and window, and limit equality.
#include "core/limits/quota_limits.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qn {
namespace {

// The cases hand quotas to limits_from_quotas and compare the limits it returns. Unit, period and
// amount decide whether a quota counts, the period and reset text pick its window, and amount
// times margin gives the cap. Quotas with the same unit and window collapse into one limit, so the
// result can be shorter than the input. The last test covers limits_equal, which compares two such
// lists place by place.
constexpr const char* small = "（数量太小，按全额限量）";

Quota quota(std::string unit, std::optional<double> amount, std::string period,
            std::optional<std::string> reset = std::nullopt) {
    Quota q;
    q.unit = std::move(unit);
    q.amount = amount;
    q.period = std::move(period);
    q.reset = std::move(reset);
    return q;
}

Window calendar(Period period, std::uint32_t hour = 0, std::uint32_t minute = 0, std::string tz = "UTC") {
    return Window{Window::Calendar{period, hour, minute, std::move(tz)}};
}
Window rolling(std::int64_t seconds) {
    return Window{Window::Rolling{seconds}};
}
// The window a day quota gets when its reset text is absent or can't be read: calendar's defaults,
// 00:00 in UTC.
const Window day = calendar(Period::day);

TEST(LimitsFromQuotas, DailyRequestsAtTheUsualMargin) {
    const auto limits = limits_from_quotas(std::vector{quota("requests", 1000, "day")}, 0.9);
    EXPECT_EQ(limits, (std::vector{Limit{Unit::requests, 900, 1000, day, "1000 requests / day"}}));
}

// The margin is held between 0.05 and 1, and the cap is the floor of amount times margin but at
// least 1. So 100 at margin -3 gives 100 × 0.05 = 5, and 1 at 0.9 has floor 0 and is raised to 1.
TEST(LimitsFromQuotas, CapsAndLabelsFollowTheClampedMargin) {
    struct Case {
        double amount;
        double margin;
        double cap;
        std::string label;
    };
    // The label's note appears where the cap raised to 1 covers the whole amount, as with 1, 0.5
    // and 0.1. Amount 10 at margin 0 is raised too (10 × 0.05 = 0.5), but 1 is still below 10, so
    // its label has no note.
    const Case cases[] = {
        {1, 0.9, 1, std::string("1 tokens / day") + small},
        {10, 0.9, 9, "10 tokens / day"},
        {1.5, 0.9, 1, "1.5 tokens / day"},
        {1, 1, 1, "1 tokens / day"},
        {2.5, 1, 2, "2.5 tokens / day"},
        {0.5, 0.9, 1, std::string("0.5 tokens / day") + small},
        {10, 0, 1, "10 tokens / day"},
        {100, 0, 5, "100 tokens / day"},
        {100, -3, 5, "100 tokens / day"},
        {100, 2, 100, "100 tokens / day"},
        {1000000, 0.9, 900000, "1000000 tokens / day"},
        {1e20, 1, 1e20, "100000000000000000000 tokens / day"},
        // 100 × 0.29 is 28.999999999999996 in binary: the cap is the floor of the product as computed.
        {100, 0.29, 28, "100 tokens / day"},
        {0.1, 0.3, 1, std::string("0.1 tokens / day") + small},
    };
    for (const Case& c : cases) {
        const auto limits = limits_from_quotas(std::vector{quota("tokens", c.amount, "day")}, c.margin);
        ASSERT_EQ(limits.size(), 1u) << c.amount << " " << c.margin;
        EXPECT_EQ(limits[0].cap, c.cap) << c.amount << " " << c.margin;
        EXPECT_EQ(limits[0].amount, c.amount);
        EXPECT_EQ(limits[0].label, c.label) << c.amount << " " << c.margin;
    }
}

// Unit and period names match case-sensitively, and the amount has to be present and above zero; a
// quota that fails one of these is left out instead of getting a default.
TEST(LimitsFromQuotas, UnknownUnitsPeriodsAndAmountsGiveNothing) {
    const std::vector quotas{
        quota("Requests", 10, "day"), quota("usd", 10, "day"),        quota("credits", 10, "day"),
        quota("requests", 10, "Day"), quota("requests", 10, "daily"), quota("requests", std::nullopt, "day"),
        quota("requests", 0, "day"),  quota("requests", -5, "day"),
    };
    EXPECT_TRUE(limits_from_quotas(quotas, 0.9).empty());
    EXPECT_TRUE(limits_from_quotas({}, 0.9).empty());
}

// Day, week and month quotas take a calendar window, or a rolling one of 1, 7 or 30 days (30 ×
// 86'400 = 2'592'000 s) when the reset text is "rolling" in any letter case. Hour and one-time
// quotas keep their window whatever reset text is given.
TEST(LimitsFromQuotas, WindowsFromPeriodsAndResetTexts) {
    struct Case {
        std::string period;
        std::optional<std::string> reset;
        Window window;
    };
    // An hour:minute text is kept as written, without range or zone checks: 25:99 and Mars/Olympus
    // survive into the window. The hour must fit 32 unsigned bits, so 4294967295 passes and
    // 4294967296 falls back to day. Spaces around a time, U+3000 included, are dropped, yet a
    // space before "rolling" stops that match.
    const Case cases[] = {
        {"day", "rolling", rolling(86'400)},
        {"day", "Rolling", rolling(86'400)},
        {"week", "ROLLING", rolling(604'800)},
        {"month", "rolling", rolling(2'592'000)},
        {"day", " rolling", day},
        {"week", std::nullopt, calendar(Period::week)},
        {"month", "00:00 UTC", calendar(Period::month)},
        {"day", "08:30", calendar(Period::day, 8, 30)},
        {"day", "08:30 Asia/Shanghai", calendar(Period::day, 8, 30, "Asia/Shanghai")},
        {"day", "08:30   Asia/Shanghai", calendar(Period::day, 8, 30, "Asia/Shanghai")},
        {"day", "\u300008:30 Asia/Shanghai\u3000", calendar(Period::day, 8, 30, "Asia/Shanghai")},
        {"day", "8:5 UTC", calendar(Period::day, 8, 5)},
        {"day", "+8:00 UTC", calendar(Period::day, 8, 0)},
        {"day", "08:00 ", calendar(Period::day, 8, 0)},
        {"day", "08:00 Mars/Olympus", calendar(Period::day, 8, 0, "Mars/Olympus")},
        {"day", "25:99 UTC", calendar(Period::day, 25, 99)},
        {"day", "4294967295:0 UTC", calendar(Period::day, 4294967295u, 0)},
        {"day", "4294967296:0 UTC", day},
        {"day", "-1:00 UTC", day},
        {"day", "8 UTC", day},
        {"day", "08:00:00 UTC", day},
        {"day", "Sunday 21:00 UTC", day},
        {"day", ":30 UTC", day},
        {"day", "08: UTC", day},
        {"day", "0 8:00 UTC", day},
        {"hour", "08:00 UTC", rolling(3'600)},
        {"hour", "rolling", rolling(3'600)},
        {"minute", std::nullopt, rolling(60)},
        {"second", std::nullopt, rolling(1)},
        {"one-time", "08:00 UTC", Window{Window::OneTime{}}},
        {"one-time", "rolling", Window{Window::OneTime{}}},
    };
    for (const Case& c : cases) {
        const auto limits = limits_from_quotas(std::vector{quota("requests", 100, c.period, c.reset)}, 0.9);
        ASSERT_EQ(limits.size(), 1u) << c.period << " " << c.reset.value_or("-");
        EXPECT_EQ(limits[0].window, c.window) << c.period << " " << c.reset.value_or("-");
    }
}

TEST(LimitsFromQuotas, TheSmallestAmountOfEachUnitAndWindowStaysAtTheFirstPlace) {
    const auto minute = quota("requests", 20, "minute");
    // The 500 quota comes last but takes the place of the 1000 one, ahead of the minute limit;
    // cap, amount and label all come from the smaller quota (500 × 0.9 = 450).
    auto merged = limits_from_quotas(
        std::vector{quota("requests", 1000, "day"), minute, quota("requests", 500, "day")}, 0.9);
    const Limit smaller{Unit::requests, 450, 500, day, "500 requests / day"};
    const Limit per_minute{Unit::requests, 18, 20, rolling(60), "20 requests / minute"};
    EXPECT_EQ(merged, (std::vector{smaller, per_minute}));
    EXPECT_EQ(limits_from_quotas(
                  std::vector{quota("requests", 500, "day"), minute, quota("requests", 1000, "day")}, 0.9),
              (std::vector{smaller, per_minute}));

    // Equal amounts keep the first quota's label.
    auto equal =
        limits_from_quotas(std::vector{quota("tokens", 100, "day"), quota("input_tokens", 100, "day")}, 0.9);
    ASSERT_EQ(equal.size(), 1u);
    EXPECT_EQ(equal[0].label, "100 tokens / day");

    // input_tokens and output_tokens share Unit::tokens, so they compete for one limit; the
    // smaller amount wins and keeps its own unit name in the label.
    auto tokens = limits_from_quotas(
        std::vector{quota("input_tokens", 1'000'000, "day"), quota("output_tokens", 200'000, "day")}, 0.9);
    EXPECT_EQ(tokens,
              (std::vector{Limit{Unit::tokens, 180'000, 200'000, day, "200000 output_tokens / day"}}));
}

TEST(LimitsFromQuotas, OnlyEqualWindowsMerge) {
    const auto count = [](std::vector<Quota> quotas) { return limits_from_quotas(quotas, 0.9).size(); };
    EXPECT_EQ(count({quota("requests", 10, "day", "00:00 UTC"), quota("requests", 20, "day")}), 1u);
    EXPECT_EQ(count({quota("requests", 10, "day", "00:00 Asia/Shanghai"), quota("requests", 20, "day")}), 2u);
    EXPECT_EQ(count({quota("requests", 10, "day", "rolling"), quota("requests", 20, "minute")}), 2u);
    EXPECT_EQ(count({quota("requests", 10, "day"), quota("tokens", 20, "day")}), 2u);
    EXPECT_EQ(count({quota("requests", 10, "one-time"), quota("requests", 20, "one-time", "rolling")}), 1u);
}

TEST(LimitsEqual, EveryFieldAndTheOrderCount) {
    const Limit a{Unit::requests, 9, 10, day, "10 requests / day"};
    const Limit b{Unit::tokens, 90, 100, rolling(60), "100 tokens / minute"};
    const std::vector<Limit> list{a, b};
    EXPECT_TRUE(limits_equal(list, list));
    EXPECT_TRUE(limits_equal(std::vector<Limit>{}, std::vector<Limit>{}));

    auto relabelled = list;
    relabelled[0].label = "other";
    auto recapped = list;
    recapped[1].cap = 91;
    auto other_amount = list;
    other_amount[1].amount = 101;
    auto other_zone = list;
    // Etc/UTC and UTC keep the same time, but zones compare by name, so the limits differ.
    other_zone[0].window = calendar(Period::day, 0, 0, "Etc/UTC");
    auto other_unit = list;
    other_unit[0].unit = Unit::tokens;
    for (const auto& other :
         {relabelled, recapped, other_amount, other_zone, other_unit, std::vector{b, a}, std::vector{a}}) {
        EXPECT_FALSE(limits_equal(list, other));
    }

    // Amounts and caps compare as numbers.
    auto zero = std::vector{Limit{Unit::requests, 0.0, 0.0, day, "x"}};
    // -0.0 equals 0.0 as a number though its bits differ, so a bytewise comparison would fail
    // here.
    EXPECT_TRUE(limits_equal(zero, std::vector{Limit{Unit::requests, -0.0, -0.0, day, "x"}}));
}

}  // namespace
}  // namespace qn
