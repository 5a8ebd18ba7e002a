// Tests of the usage row guard: a row dropped before sending is discarded, after sending finished as 499 with
// the tokens seen (also when unwinding), an explicit finish or discard is final, and moves settle once.
#include "core/ledger/usage_row_guard.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "ledger_fixture.hpp"

namespace qn {
namespace {

using test::LedgerTest;

const UtcTime now = UtcTime::from_unix_millis(1'750'000'000'000);

class UsageRowGuardTest : public LedgerTest {
protected:
    UsageRowGuard begin_guard() { return UsageRowGuard(ledger, begin("a", now.unix_millis())); }

    std::vector<RequestRow> rows() { return ledger_recent(*ledger, 100).value(); }
};

TEST_F(UsageRowGuardTest, DroppedBeforeSendingDiscardsTheRow) {
    {
        auto guard = begin_guard();
        guard.note_tokens(5, 5);
        EXPECT_EQ(rows().size(), 1u);
    }
    EXPECT_TRUE(rows().empty());
}

TEST_F(UsageRowGuardTest, DroppedAfterSendingFinishesWith499AndTokensSeen) {
    {
        auto guard = begin_guard();
        guard.mark_sent();
        guard.note_tokens(7, 3);
    }
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].status, 499);
    EXPECT_EQ(rows()[0].prompt_tokens, 7);
    EXPECT_EQ(rows()[0].completion_tokens, 3);
}

TEST_F(UsageRowGuardTest, UnwindingByExceptionStillSettlesTheRow) {
    EXPECT_THROW(
        {
            auto guard = begin_guard();
            guard.mark_sent();
            throw std::runtime_error("handler failed");
        },
        std::runtime_error);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0].status, 499);
}

TEST_F(UsageRowGuardTest, ExplicitFinishOrDiscardIsFinal) {
    {
        auto guard = begin_guard();
        guard.mark_sent();
        ASSERT_TRUE(guard.finish(200, 11, 12).has_value());
        EXPECT_TRUE(guard.settled());
        EXPECT_TRUE(guard.discard().has_value());  // no effect once settled
    }
    {
        auto guard = begin_guard();
        guard.mark_sent();
        ASSERT_TRUE(guard.discard().has_value());
    }
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0], (RequestRow{"a", now.unix_millis(), "m", 200, 11, 12}));
}

TEST_F(UsageRowGuardTest, MovedGuardSettlesOnceAndAssignmentSettlesTheOldRow) {
    auto first = begin_guard();
    auto second = begin_guard();
    second.mark_sent();
    {
        UsageRowGuard moved = std::move(second);
        EXPECT_EQ(rows().size(), 2u);
    }  // the moved-to guard finishes the sent row
    first = begin_guard();  // the replaced unsent row is discarded
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(test::pending_stats(*ledger, "a", now).value().pending, 1);
    EXPECT_TRUE(first.discard().has_value());
    EXPECT_EQ(rows().size(), 1u);
}

}  // namespace
}  // namespace qn
