// Tests that replies reach the page with their members in their record writer's order, not sorted by name.
#include <gtest/gtest.h>

#include "core/ledger/ledger.hpp"
#include "core/records/account_json.hpp"
#include "desktop/shell/ipc_message.hpp"
#include "support/desktop/app_fixture.hpp"

namespace qn::test {
namespace {

// Replies reach the page with their members in the order of their record's writer, not sorted by name.
class ReplyOrderTest : public AppFixture {
protected:
    void SetUp() override {
        write_settings(0, "qn-order-key");
        write_accounts({account_of("openrouter", "openrouter")});
        start();
    }
    std::string reply_text(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        return ipc_reply_text(call_raw(name, std::move(args)));
    }
};

TEST_F(ReplyOrderTest, KeepsTheWritersKeyOrder) {
    std::string account;
    write_account(account, state_->accounts[0]);
    EXPECT_EQ(reply_text("list_accounts"), R"({"ok":[)" + account + "]}");
    EXPECT_EQ(account.rfind(R"({"id":"openrouter","provider_id":"openrouter","label":)", 0), 0u) << account;

    std::string port;
    {
        std::scoped_lock lock(state_->status_lock);
        ASSERT_TRUE(state_->status.address.has_value());
        port = std::to_string(state_->status.address->port());
    }
    EXPECT_EQ(reply_text("gateway_info"), R"({"ok":{"running":true,"base_url":"http://127.0.0.1:)" + port +
                                              R"(","port":0,"api_key":"qn-order-key","error":null}})");
    EXPECT_EQ(reply_text("app_info").rfind(R"({"ok":{"version":"0.1.3","commit":")", 0), 0u);
    EXPECT_NE(reply_text("app_info").find(R"(","bundled_data":)"), std::string::npos);

    const auto now = UtcTime::from_unix_millis(1'700'000'000'000);
    ASSERT_TRUE(ledger_begin(state_->gateway->ledger(), "openrouter", "m", now).has_value());
    EXPECT_EQ(reply_text("recent_requests", {{"limit", 1}}),
              R"({"ok":[{"account_id":"openrouter","ts":1700000000000,"model":"m","status":null,)"
              R"("prompt_tokens":0,"completion_tokens":0}]})");
}

}  // namespace
}  // namespace qn::test
