// Tests of the background tasks: the model-list refresh (every loaded account in order, one request at a
// time, failures and removed accounts passed over) and the quota sweep.
#include "desktop/app/background_tasks.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "core/ledger/ledger.hpp"
#include "desktop/accounts/save_accounts.hpp"
#include "support/desktop/account_setup_fixture.hpp"
#include "support/desktop/app_fixture.hpp"

namespace qn::test {
namespace {

// Accounts "a", "b" (disabled) and "c", each with its own models path on the fake upstream.
class ModelRefreshTaskTest : public AccountSetupFixture {
protected:
    void SetUp() override {
        AccountSetupFixture::SetUp();
        std::scoped_lock lock(state_->accounts_lock);
        for (const auto* id : {"a", "b", "c"}) {
            Account account = account_of("deepseek", "deepseek");
            account.id = id;
            account.base_url = upstream_.url("/" + std::string(id));
            account.enabled = std::string(id) != "b";
            state_->accounts.push_back(account);
            credentials_->put("quenlor-zodidi", id, std::string("sk-") + id);
            upstream_.on(
                "/" + std::string(id) + "/models",
                test::UpstreamScript::reply(200, R"({"data":[{"id":"m-)" + std::string(id) + R"("}]})"));
        }
        ASSERT_TRUE(save_accounts(*state_, state_->accounts).has_value());
        loaded_ = state_->accounts;
    }

    void run_task() {
        asio::co_spawn(runtime_.executor(), refresh_all_models_task(state_, loaded_), asio::use_future).get();
    }

    std::vector<std::string> request_paths() const {
        std::vector<std::string> paths;
        for (const auto& request : upstream_.requests()) paths.push_back(request.path);
        return paths;
    }

    std::vector<Account> loaded_;
};

TEST_F(ModelRefreshTaskTest, RefreshesEveryLoadedAccountInOrderOneAtATime) {
    auto slow = test::UpstreamScript::reply(200, R"({"data":[{"id":"m-a"}]})");
    slow.head_delay = std::chrono::milliseconds(300);
    upstream_.on("/a/models", slow);
    auto done = std::async(std::launch::async, [this] { run_task(); });
    ASSERT_TRUE(test::FakeUpstream::wait_until([this] { return upstream_.request_count() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(upstream_.request_count(), 1u);  // the next request waits for the answer
    done.get();

    EXPECT_EQ(request_paths(), (std::vector<std::string>{"/a/models", "/b/models", "/c/models"}));
    EXPECT_EQ(models_of("a"), (std::vector<std::string>{"m-a"}));
    EXPECT_EQ(models_of("b"), (std::vector<std::string>{"m-b"}));
    EXPECT_EQ(read_accounts_file(data_dir() / "accounts.json").value()[2].models,
              (std::vector<std::string>{"m-c"}));
}

TEST_F(ModelRefreshTaskTest, FailuresAndRemovedAccountsArePassedOver) {
    upstream_.on("/a/models", test::UpstreamScript::reply(500, ""));
    ASSERT_TRUE(call("remove_account", {{"id", "b"}}).has_value());
    run_task();
    EXPECT_EQ(request_paths(), (std::vector<std::string>{"/a/models", "/c/models"}));
    EXPECT_EQ(models_of("c"), (std::vector<std::string>{"m-c"}));
}

TEST(ModelRefreshTaskEmpty, EndsAtOnceWithNoAccounts) {
    Runtime runtime(1);
    auto state = std::make_shared<AppState>();
    state->executor = runtime.executor();
    asio::co_spawn(runtime.executor(), refresh_all_models_task(state, {}), asio::use_future).get();
}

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
