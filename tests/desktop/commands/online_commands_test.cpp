// Tests of the online commands through the dispatcher: downloads reaching the cache, catalog and gateway, the
// web service commands without a service, and the OpenRouter connection.
#include <gtest/gtest.h>

#include "desktop/online/pkce.hpp"
#include "tests/desktop/online/fake_browser.hpp"
#include "tests/desktop/online/online_test_support.hpp"
#include "tests/support/desktop/app_fixture.hpp"
#include "tests/support/fake_upstream.hpp"

namespace qn {
namespace {

using nlohmann::json;
using test::FakeUpstream;
using test::UpstreamScript;

// The online commands as the page calls them, through the dispatcher, on the state start-up builds.
class OnlineCommandsTest : public test::AppFixture {
protected:
    OnlineCommandsTest() {
        // A proxy set in the environment could otherwise catch the requests meant for the local
        // upstream.
        test::clear_proxy_environment();
        // Members are built before the constructor's body runs, so upstream already has its
        // address. The endpoints must be in place before a test calls start().
        endpoints_ = {upstream.base_url(), upstream.base_url(), upstream.base_url(), ""};
    }

    FakeUpstream upstream;
};

TEST_F(OnlineCommandsTest, DownloadsReachTheCacheTheCatalogAndTheGateway) {
    const std::string catalog_text(builtin_catalog_text());
    // Answers are registered before start(), so that a download finds them from the first request
    // on.
    upstream.on("/RariruzAdidav/catalog/dist/catalog.json", UpstreamScript::reply(200, catalog_text));
    upstream.on("/RariruzAdidav/catalog/dist/models.json", UpstreamScript::reply(200, R"({"models":[]})"));
    start();
    const auto catalog = call("get_catalog", {{"refresh", true}});
    ASSERT_TRUE(catalog) << catalog.error();
    // The cache file holds the downloaded text byte for byte, not a rewritten form of the parsed
    // catalog.
    EXPECT_EQ(read_file("catalog.json"), catalog_text);
    EXPECT_EQ((*catalog)["providers"].size(), builtin_catalog().providers.size());

    // The directory must have entries at this point, or finding it empty after the download would
    // prove nothing.
    ASSERT_FALSE(state_->gateway->directory()->empty());
    // Even with refresh false the reply is the upstream's empty list, not the built-in models.
    const auto models = call("get_model_square", {{"refresh", false}});
    ASSERT_TRUE(models) << models.error();
    EXPECT_EQ(*models, json({{"models", json::array()}}));
    EXPECT_TRUE(state_->gateway->directory()->empty());
    EXPECT_EQ(read_file("models.json"), R"({"models":[]})");
}

TEST_F(OnlineCommandsTest, WebServiceCommandsWithoutAServiceBase) {
    start();
    EXPECT_EQ(call("account_status").value(),
              json({{"available", false}, {"github", false}, {"user", nullptr}}));
    EXPECT_EQ(call("account_send_code", {{"email", "a@b.c"}, {"lang", "zh"}}).error(), "unavailable");
    EXPECT_EQ(call("account_verify", {{"email", "a@b.c"}, {"code", "1"}}).error(), "unavailable");
    EXPECT_EQ(call("account_github").error(), "unavailable");
    EXPECT_EQ(call("submit_entry", {{"entry", "x"}}).error(), "unavailable");
    EXPECT_EQ(call("my_submissions").error(), "unavailable");
    // Logout gets a stored session to delete and must succeed locally, although there is no
    // service to tell.
    credentials_->put("quenlor-zodidi", "__qn_session__", "t");
    EXPECT_EQ(call("account_logout").value(), json());
    EXPECT_FALSE(credentials_->get("quenlor-zodidi", "__qn_session__"));
    EXPECT_TRUE(opener_->opened.empty());
    // The upstream is running and counts requests, so zero shows that these commands were answered
    // without going online.
    EXPECT_EQ(upstream.request_count(), 0u);
}

TEST_F(OnlineCommandsTest, OpenRouterConnectionAddsAnAccountWithItsKey) {
    write_accounts({account_of("openrouter", "openrouter")});
    // The key is padded with spaces here and must be stored without them.
    upstream.on("/api/v1/auth/keys", UpstreamScript::reply(200, R"({"key":"  sk-or-v1-new  "})"));
    start();
    auto browser = std::make_shared<test::FakeBrowser>();
    // The fake browser returns with this query, as a real one would once the user has agreed.
    browser->redirect_query = "code=c1";
    // The opener belongs to the state that start() builds, so it can be replaced only afterwards.
    state_->opener = browser;
    const auto reply = call("connect_openrouter");
    ASSERT_TRUE(reply) << reply.error();
    // The id "openrouter" is already taken, so the new account gets the suffix "-2".
    EXPECT_EQ((*reply)["id"], "openrouter-2");
    EXPECT_EQ(credentials_->get("quenlor-zodidi", "openrouter-2"), "sk-or-v1-new");
    ASSERT_EQ(state_->accounts.size(), 2u);
    EXPECT_EQ(state_->accounts[0].id, "openrouter");
    EXPECT_NE(read_file("accounts.json").find("openrouter-2"), std::string::npos);
    // The reply goes to the page, so no part of the key may appear in it.
    EXPECT_EQ(reply->dump().find("sk-or"), std::string::npos);
}

}  // namespace
}  // namespace qn
