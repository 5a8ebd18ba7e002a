// Tests of which accounts the quota sweep probes: enabled ones with a ledger row begun in the last day.
#include "desktop/app/quota_sweep.hpp"

#include <gtest/gtest.h>

#include "core/ledger/ledger.hpp"
#include "support/desktop/app_fixture.hpp"

namespace qn::test {
namespace {

class QuotaSweepTest : public AppFixture {
protected:
    void SetUp() override {
        write_settings(0);
        auto disabled = account_of("nvidia-nim", "nvidia-nim");
        disabled.enabled = false;
        write_accounts({account_of("openrouter", "openrouter"), account_of("openrouter-2", "openrouter"),
                        disabled, account_of("openrouter-3", "openrouter")});
        start();
    }
    void row(const std::string& id, std::int64_t age_ms, bool finished) {
        const auto at = UtcTime::from_unix_millis(now_.unix_millis() - age_ms);
        const auto begun = ledger_begin(state_->gateway->ledger(), id, "m", at);
        ASSERT_TRUE(begun.has_value());
        if (finished) {
            ASSERT_TRUE(ledger_finish(state_->gateway->ledger(), *begun, 200, 1, 1).has_value());
        }
    }
    UtcTime now_ = UtcTime::now();
};

TEST_F(QuotaSweepTest, PicksEnabledAccountsWithARowOfTheLastDay) {
    EXPECT_TRUE(accounts_in_recent_use(*state_, now_).empty());
    const std::int64_t day = 86'400'000;
    row("openrouter-3", 5, true);
    row("openrouter", day, false);       // exactly at the cut-off, still running
    row("openrouter-2", day + 1, true);  // just too old
    row("nvidia-nim", 5, true);          // disabled
    EXPECT_EQ(accounts_in_recent_use(*state_, now_),
              (std::vector<std::string>{"openrouter", "openrouter-3"}));
}

}  // namespace
}  // namespace qn::test
