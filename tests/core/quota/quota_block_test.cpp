// Tests of blocks from a quota probe: when a reported line counts as used up under the margin, how long the
// block lasts and its reason, which blocks it keeps, replaces or lifts, and ledger failures.
#include "core/quota/quota_block.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/time/utc_time_range.hpp"
#include "tests/core/ledger/ledger_fixture.hpp"

namespace qn {
namespace {

// Checks how reported quota lines become account blocks. exhausted_item returns the first line
// that gates free use and counts as used up; apply_quota_block turns such a line into a block,
// weighs it against the one the ledger already holds, and reports whether it blocked, lifted or
// changed nothing. The block table runs on one fixture ledger and names each account after its
// case, so that one case's block can't affect another.
QuotaItem row(double left, std::optional<double> limit, bool gates_free = true) {
    return {"今日调用", "requests", left, limit, std::nullopt, gates_free};
}

// With a limit above zero, a line is used up once limit minus left reaches limit times margin: 10
// left of 100 is 90 used against 90, while 10.5 left is only 89.5. Without a usable limit, only a
// left at or below zero counts, so -1 does and 0.1 doesn't.
TEST(ExhaustedItem, MarginTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<QuotaItem> items;
        double margin;
        std::optional<std::size_t> expected;  // index of the used-up item
    };
    const Case cases[] = {
        {"use reaches the margin", {row(10, 100)}, 0.9, 0},
        {"use just under the margin", {row(10.5, 100)}, 0.9, std::nullopt},
        {"rounding in the product is tolerated", {row(93, 100)}, 0.07, 0},  // 0.07 × 100 = 7.000000000000001
        {"margin below the range counts as 0.05", {row(95, 100)}, 0.01, 0},
        {"  and not less", {row(95.5, 100)}, 0.01, std::nullopt},
        {"margin that is not a number counts as 0.05", {row(95, 100)}, nan, 0},
        {"margin above the range counts as 1", {row(0, 100)}, 2, 0},
        {"  so a little left is not used up", {row(0.5, 100)}, 2, std::nullopt},
        {"no limit: used up when nothing is left", {row(0, std::nullopt)}, 0.9, 0},
        {"no limit: anything left is enough", {row(0.1, std::nullopt)}, 0.9, std::nullopt},
        {"zero limit counts as none", {row(-1, 0)}, 0.9, 0},
        {"negative limit counts as none", {row(3, -5)}, 0.9, std::nullopt},
        {"lines that do not gate free use are skipped",
         {row(0, 100, false), row(50, 100)},
         0.9,
         std::nullopt},
        {"the first used-up line wins", {row(50, 100), row(0, 10), row(0, std::nullopt)}, 0.9, 1},
        {"a left that is not a number is never used up",
         {row(nan, 100), row(nan, std::nullopt)},
         0.9,
         std::nullopt},
        {"no lines", {}, 0.9, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto found = exhausted_item(c.items, c.margin);
        // Has to stop the test on a mismatch, because the code below dereferences c.expected
        // whenever a line was found.
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(*found, c.items[*c.expected]) << c.name;
        }
    }
}

class QuotaBlockTest : public test::LedgerTest {
protected:
    // Dereferences the optional from add_seconds, so the offset must keep the result within the
    // supported time range.
    static UtcTime at(std::int64_t seconds_after_check) {
        return *add_seconds(checked_at, seconds_after_check);
    }
    static inline const UtcTime checked_at = UtcTime::from_unix_millis(1'765'000'000'123);
};

// A new block ends at the line's reset if that lies after the check and at most 24 h away; a later
// reset is cut to 24 h, and a missing or passed one gives 1 h. It replaces an existing block only
// if it ends later, so a reset after 600 s leaves a block of 3'600 s and its reason alone.
TEST_F(QuotaBlockTest, BlockTable) {
    constexpr std::int64_t hour = 3'600;
    const std::string probe_reason = "平台额度接口显示今日调用只剩 0 次";
    const auto used_up = [](std::optional<UtcTime> resets) {
        return QuotaItem{"今日调用", "requests", 0, 100, resets, true};
    };
    const QuotaItem available{"今日调用", "requests", 50, 100, std::nullopt, true};
    struct Case {
        const char* name;
        std::optional<Block> before;
        QuotaItem item;
        std::optional<Block> after;
        QuotaBlockChange change;
    };
    // Lifting goes by the reason: the same available line removes an hour's block that carries the
    // probe's text, but leaves one with the same end whose reason is a 429 reply.
    const Case cases[] = {
        {"reset in 2 h blocks until the reset", std::nullopt, used_up(at(2 * hour)),
         Block{at(2 * hour), probe_reason}, QuotaBlockChange::blocked},
        {"reset passed blocks for an hour", std::nullopt, used_up(at(-60)), Block{at(hour), probe_reason},
         QuotaBlockChange::blocked},
        {"reset at the check blocks for an hour", std::nullopt, used_up(at(0)), Block{at(hour), probe_reason},
         QuotaBlockChange::blocked},
        {"no reset blocks for an hour", std::nullopt, used_up(std::nullopt), Block{at(hour), probe_reason},
         QuotaBlockChange::blocked},
        {"reset in 3 days blocks for a day", std::nullopt, used_up(at(72 * hour)),
         Block{at(24 * hour), probe_reason}, QuotaBlockChange::blocked},
        {"amount and unit in the reason", std::nullopt, QuotaItem{"余额", "usd", 0.5, 10, std::nullopt, true},
         Block{at(hour), "平台额度接口显示余额只剩 0.5 美元"}, QuotaBlockChange::blocked},
        {"a longer block is kept with its reason", Block{at(hour), "平台返回 401"}, used_up(at(600)),
         Block{at(hour), "平台返回 401"}, QuotaBlockChange::none},
        {"a block ending at the same time is kept", Block{at(2 * hour), "平台返回 429"},
         used_up(at(2 * hour)), Block{at(2 * hour), "平台返回 429"}, QuotaBlockChange::none},
        {"a shorter block is replaced", Block{at(600), "平台返回 429"}, used_up(at(2 * hour)),
         Block{at(2 * hour), probe_reason}, QuotaBlockChange::blocked},
        {"the probe's own block is lifted", Block{at(hour), probe_reason}, available, std::nullopt,
         QuotaBlockChange::lifted},
        {"other blocks stay when nothing is used up", Block{at(hour), "平台返回 429"}, available,
         Block{at(hour), "平台返回 429"}, QuotaBlockChange::none},
        {"nothing used up and no block", std::nullopt, available, std::nullopt, QuotaBlockChange::none},
        {"a used-up line that does not gate free use", std::nullopt,
         QuotaItem{"付费", "usd", 0, std::nullopt, std::nullopt, false}, std::nullopt,
         QuotaBlockChange::none},
    };
    for (const Case& c : cases) {
        const std::string account = c.name;
        if (c.before) {
            ASSERT_TRUE(ledger_block(*ledger, account, c.before->until, c.before->reason));
        }
        const std::vector<QuotaItem> items{c.item};
        EXPECT_EQ(apply_quota_block(*ledger, account, 0.9, checked_at, items), c.change) << c.name;
        // The outer result says whether the ledger could be read; the inner optional is empty when
        // the account has no block at the check time.
        const auto after = ledger_block_of(*ledger, account, checked_at);
        ASSERT_TRUE(after.has_value()) << after.error();
        EXPECT_EQ(*after, c.after) << c.name;
    }
}

TEST_F(QuotaBlockTest, LedgerFailuresReadAsNoBlockAndAreIgnored) {
    // Without the table a block can be neither read nor stored. The change is still reported as
    // blocked, because an unreadable block counts as none and the failed write is not passed on.
    sql("DROP TABLE blocks");
    const std::vector<QuotaItem> items{row(0, 100)};
    EXPECT_EQ(apply_quota_block(*ledger, "a", 0.9, checked_at, items), QuotaBlockChange::blocked);
}

}  // namespace
}  // namespace qn
