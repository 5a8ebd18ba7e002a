// Tests of adding an account through the page's command: refusals that leave nothing behind, the trimmed key,
// the saved account with its models, and failed key writes and saves.
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "core/catalog/base_url_check.hpp"
#include "core/records/account_id.hpp"
#include "core/records/account_json.hpp"
#include "desktop/accounts/create_account.hpp"
#include "support/desktop/account_setup_fixture.hpp"

namespace qn::test {
namespace {

using nlohmann::json;

class AddAccountTest : public AccountSetupFixture {};

TEST_F(AddAccountTest, RefusalsLeaveNothingBehind) {
    for (const auto* id : {"bad id", "a/b", "__qn_session__", "caf\xc3\xa9", "tab\tid"}) add_provider(id);
    struct Case {
        std::string provider_id;
        std::string key;
        json base_url;
        std::string error;
    };
    const std::string zero_width_space = "\xe2\x80\x8b", byte_order_mark = "\xef\xbb\xbf";
    const std::string not_ascii = "Key 只能包含英文字母、数字、符号和空格";
    const std::vector<Case> cases = {
        {"fake", " \t\r\n\xe3\x80\x80", nullptr, "Key 为空"},
        {"fake", "sk-" + zero_width_space + "1", nullptr, not_ascii},
        {"fake", byte_order_mark + "sk-1", nullptr, not_ascii},
        {"fake ", "sk-1", nullptr, "目录里没有 fake "},
        {"Fake", "sk-1", nullptr, "目录里没有 Fake"},
        {"agnes-ai", "sk-1", nullptr, "Agnes AI 不能当 API 使用"},
        {"fake", "sk-1", "ftp://127.0.0.1/v1",
         check_base_url(upstream_.url("/v1"), "ftp://127.0.0.1/v1").error()},
        {"fake", "sk-1", "https://elsewhere.example/v1",
         check_base_url(upstream_.url("/v1"), "https://elsewhere.example/v1").error()},
        {"bad id", "sk-1", nullptr, check_account_id("bad id").error()},
        {"a/b", "sk-1", nullptr, check_account_id("a/b").error()},
        {"__qn_session__", "sk-1", nullptr, check_account_id("__qn_session__").error()},
        {"caf\xc3\xa9", "sk-1", nullptr, check_account_id("caf\xc3\xa9").error()},
        {"tab\tid", "sk-1", nullptr, check_account_id("tab\tid").error()},
    };
    for (const auto& c : cases) {
        const auto reply =
            call("add_account", {{"providerId", c.provider_id}, {"key", c.key}, {"baseUrl", c.base_url}});
        ASSERT_FALSE(reply.has_value()) << c.provider_id;
        EXPECT_EQ(reply.error(), c.error) << c.provider_id;
        EXPECT_EQ(reply.error().find("sk-1"), std::string::npos);
    }
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(key_writes(), 0u);
    EXPECT_EQ(credentials_->size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "accounts.json"));
    EXPECT_EQ(upstream_.request_count(), 0u);
}

TEST_F(AddAccountTest, StoresTheTrimmedKeySavesAndRepliesTheAccountWithItsModels) {
    serve_models(R"({"data":[{"id":"m-b"},{"id":"m-a"}]})");
    const auto first = call_raw("add_account", {{"providerId", "fake"}, {"key", "  sk-one\n"}});
    ASSERT_TRUE(first.has_value()) << first.error();
    const auto second = call("add_account", {{"providerId", "fake"}, {"key", "sk-two"}, {"baseUrl", " \t"}});
    ASSERT_TRUE(second.has_value()) << second.error();

    EXPECT_EQ(ids(), (std::vector<std::string>{"fake", "fake-2"}));
    EXPECT_EQ(file_ids(), ids());
    EXPECT_EQ(gateway_ids(), ids());
    EXPECT_EQ(key_of("fake"), "sk-one");
    EXPECT_EQ(key_of("fake-2"), "sk-two");
    EXPECT_EQ(models_of("fake"), (std::vector<std::string>{"m-a", "m-b"}));

    // The reply is the record writer's text, member for member and in its order.
    std::scoped_lock lock(state_->accounts_lock);
    std::string expected;
    write_account(expected, state_->accounts[0]);
    EXPECT_EQ(first->dump(), expected);
    EXPECT_EQ((*second)["base_url"], upstream_.url("/v1"));
    EXPECT_EQ((*second)["margin"], 0.9);

    const auto requests = upstream_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/v1/models");
    EXPECT_EQ(requests[0].headers.find("Authorization"), "Bearer sk-one");
    EXPECT_EQ(requests[1].headers.find("Authorization"), "Bearer sk-two");
}

TEST_F(AddAccountTest, AKeyTheProviderRejectsStillAddsTheAccountWithoutModels) {
    serve_models(R"({"error":{"message":"bad key"}})", 401);
    const auto reply = call("add_account", {{"providerId", "fake"}, {"key", "sk-rejected"}});
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ((*reply)["id"], "fake");
    EXPECT_EQ((*reply)["models"], json::array());
    EXPECT_EQ(ids(), (std::vector<std::string>{"fake"}));
}

TEST_F(AddAccountTest, AFailedKeyWriteLeavesNoAccount) {
    credentials_->fail_with(CredentialError{CredentialError::Kind::unavailable, "locked"});
    const auto reply = call("add_account", {{"providerId", "fake"}, {"key", "sk-one"}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().rfind("写入系统钥匙串失败：", 0), 0u) << reply.error();
    EXPECT_EQ(reply.error().find("sk-one"), std::string::npos);
    EXPECT_TRUE(ids().empty());
    EXPECT_TRUE(gateway_ids().empty());
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "accounts.json"));

    // The id was not used up.
    credentials_->fail_with(std::nullopt);
    serve_models(R"({"data":[]})");
    EXPECT_EQ(call("add_account", {{"providerId", "fake"}, {"key", "sk-one"}}).value()["id"], "fake");
}

TEST_F(AddAccountTest, AKeyWriteWaitingForTheUserLeavesTheAccountListFree) {
    serve_models(R"({"data":[]})");
    credentials_->hold_writes();
    auto adding = std::async(std::launch::async,
                             [this] { return create_account(*state_, "fake", "sk-one", std::nullopt); });
    auto listing = std::async(std::launch::async, [this] {
        EXPECT_TRUE(credentials_->wait_for_write(std::chrono::seconds(10)));
        // What the window's account commands do meanwhile.
        std::scoped_lock lock(state_->accounts_lock);
        return state_->accounts.size();
    });
    const bool listed = listing.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    credentials_->release_writes();
    EXPECT_TRUE(listed) << "the accounts lock was held while the key was being stored";
    EXPECT_EQ(listing.get(), 0u);
    ASSERT_TRUE(adding.get().has_value());
    EXPECT_EQ(ids(), (std::vector<std::string>{"fake"}));
    EXPECT_EQ(key_of("fake"), "sk-one");
}

TEST_F(AddAccountTest, TwoCreationsAtOnceGetDifferentIds) {
    serve_models(R"({"data":[]})");
    credentials_->hold_writes();
    auto create = [this](const char* key) {
        return std::async(std::launch::async,
                          [this, key] { return create_account(*state_, "fake", key, std::nullopt); });
    };
    auto first = create("sk-one");
    auto second = create("sk-two");
    EXPECT_TRUE(credentials_->wait_for_write(std::chrono::seconds(10)));
    // The second creation gets the time to choose its id while the first one's key is still being written;
    // had it not waited for its turn, its own write would be here too and it would have taken the same id.
    (void)credentials_->wait_for_write(std::chrono::milliseconds(300), 2);
    credentials_->release_writes();
    const auto one = first.get();
    const auto two = second.get();
    ASSERT_TRUE(one.has_value() && two.has_value());
    EXPECT_NE(one->id, two->id);
    EXPECT_EQ(key_of(one->id), "sk-one");
    EXPECT_EQ(key_of(two->id), "sk-two");
    EXPECT_EQ(file_ids().size(), 2u);
}

TEST_F(AddAccountTest, AFailedSaveKeepsTheAccountInMemoryAndSaysWhichSystemErrorStoppedIt) {
    block_saves();
    const auto created = create_account(*state_, "fake", "sk-one", std::nullopt);
    ASSERT_FALSE(created.has_value());
    EXPECT_NE(created.error().find(" (os error "), std::string::npos) << created.error();
    EXPECT_EQ(ids(), (std::vector<std::string>{"fake"}));
    EXPECT_EQ(key_of("fake"), "sk-one");
    EXPECT_TRUE(gateway_ids().empty());

    // The next successful save carries it to the file and the gateway.
    unblock_saves();
    ASSERT_TRUE(create_account(*state_, "fake", "sk-two", std::nullopt).has_value());
    EXPECT_EQ(file_ids(), (std::vector<std::string>{"fake", "fake-2"}));
    EXPECT_EQ(gateway_ids(), file_ids());
}

}  // namespace
}  // namespace qn::test
