// Tests of fetching an account's model list: the sorted distinct ids stored everywhere, the suffix filter,
// other reply shapes, failures that keep the old list and hide the key, and removal mid-fetch.
#include <future>

#include <gtest/gtest.h>

#include "desktop/accounts/create_account.hpp"
#include "desktop/accounts/refresh_account_models.hpp"
#include "support/desktop/account_setup_fixture.hpp"

namespace qn::test {
namespace {

using nlohmann::json;

// One account "fake" with the key "sk-secret" and the model list "old".
class RefreshModelsTest : public AccountSetupFixture {
protected:
    void SetUp() override {
        AccountSetupFixture::SetUp();
        ASSERT_TRUE(create_account(*state_, "fake", "sk-secret", std::nullopt).has_value());
        std::scoped_lock lock(state_->accounts_lock);
        state_->accounts[0].models = {"old"};
    }
};

TEST_F(RefreshModelsTest, StoresTheSortedDistinctIdsAndRepliesTheirCount) {
    serve_models(R"({"object":"list","data":[{"id":"b"},{"id":"a"},{"id":"a"},{"name":"x"},"c",{"id":7}]})");
    EXPECT_EQ(call("test_account", {{"id", "fake"}}).value(), "连接正常，可用模型 2 个");
    EXPECT_EQ(models_of("fake"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read_accounts_file(data_dir() / "accounts.json").value()[0].models, models_of("fake"));
    EXPECT_EQ(state_->gateway->account("fake")->models, models_of("fake"));

    EXPECT_EQ(call("refresh_models", {{"id", "fake"}}).value(), json(2));
    const auto requests = upstream_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/v1/models");
    EXPECT_EQ(requests[0].headers.find("Authorization"), "Bearer sk-secret");
}

TEST_F(RefreshModelsTest, AnAccountBoundToASuffixKeepsOnlyTheModelsItMayServe) {
    {
        std::scoped_lock lock(state_->accounts_lock);
        state_->accounts[0].model_suffix = ":free";
    }
    serve_models(
        R"({"data":[{"id":"paid/a"},{"id":"b:free"},{"id":":free"},{"id":"c:free:x"},{"id":"free"}]})");
    EXPECT_EQ(call("test_account", {{"id", "fake"}}).value(), "连接正常，可用模型 2 个");
    EXPECT_EQ(models_of("fake"), (std::vector<std::string>{":free", "b:free"}));
    EXPECT_EQ(read_accounts_file(data_dir() / "accounts.json").value()[0].models, models_of("fake"));
}

TEST_F(RefreshModelsTest, AnyOtherShapeIsAnEmptyList) {
    for (const auto* body :
         {R"([{"id":"a"}])", R"({"models":[{"id":"a"}]})", R"({"data":{"id":"a"}})", "null"}) {
        {
            std::scoped_lock lock(state_->accounts_lock);
            state_->accounts[0].models = {"old"};
        }
        serve_models(body);
        EXPECT_EQ(call("refresh_models", {{"id", "fake"}}).value(), json(0)) << body;
        EXPECT_TRUE(models_of("fake").empty()) << body;
    }
}

TEST_F(RefreshModelsTest, FailuresKeepTheOldListAndNeverShowTheKey) {
    const auto url = upstream_.url("/v1/models");
    struct Case {
        std::string name;
        unsigned status;
        std::optional<std::string> reason;  // the server's status line phrase; none: the standard one
        std::string body;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"rejected",
         401,
         {},
         R"({"error":"no"})",
         "获取模型列表失败：HTTP status client error (401 Unauthorized) for url (" + url + ")"},
        {"own phrase", 401, "Key Rejected", "",
         "获取模型列表失败：HTTP status client error (401 Key Rejected) for url (" + url + ")"},
        {"no phrase", 425, "", "",
         "获取模型列表失败：HTTP status client error (425 Too Early) for url (" + url + ")"},
        {"server",
         503,
         {},
         "",
         "获取模型列表失败：HTTP status server error (503 Service Unavailable) for url (" + url + ")"},
        {"not json", 200, {}, "<html>sk-secret</html>", "获取模型列表失败：error decoding response body"},
    };
    for (const auto& c : cases) {
        auto script = test::UpstreamScript::reply(c.status, c.body);
        script.reason = c.reason;
        upstream_.on("/v1/models", script);
        const auto reply = call("test_account", {{"id", "fake"}});
        ASSERT_FALSE(reply.has_value()) << c.name;
        EXPECT_EQ(reply.error().substr(0, c.error.size()), c.error) << c.name << ": " << reply.error();
        EXPECT_EQ(models_of("fake"), (std::vector<std::string>{"old"})) << c.name;
    }

    // Nothing listens at the address: a transport failure.
    {
        std::scoped_lock lock(state_->accounts_lock);
        state_->accounts[0].base_url = "http://127.0.0.1:1";
    }
    const auto unreachable = call("refresh_models", {{"id", "fake"}});
    ASSERT_FALSE(unreachable.has_value());
    EXPECT_EQ(unreachable.error().rfind("获取模型列表失败：", 0), 0u) << unreachable.error();
    EXPECT_GT(unreachable.error().size(), std::string("获取模型列表失败：").size());
    EXPECT_EQ(models_of("fake"), (std::vector<std::string>{"old"}));

    for (const auto& reply : {unreachable, call("test_account", {{"id", "fake"}})}) {
        EXPECT_EQ(reply.error().find("sk-secret"), std::string::npos);
    }
}

TEST_F(RefreshModelsTest, UnknownAccountsAndMissingKeysAreRefusedBeforeAnyRequest) {
    EXPECT_EQ(call("test_account", {{"id", "FAKE"}}).error(), "账号不存在");
    credentials_->fail_with(CredentialError{CredentialError::Kind::unavailable, "locked"});
    EXPECT_EQ(call("refresh_models", {{"id", "fake"}}).error(), "钥匙串里没有这个账号的 Key");
    credentials_->fail_with(std::nullopt);
    state_->secrets->delete_secret("fake");
    EXPECT_EQ(call("test_account", {{"id", "fake"}}).error(), "钥匙串里没有这个账号的 Key");
    EXPECT_EQ(upstream_.request_count(), 0u);
}

TEST_F(RefreshModelsTest, TheRequestIsBoundedAsAWhole) {
    const auto request = model_list_request("https://p.example/v1/models", "sk-x");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.total_timeout, std::chrono::milliseconds(30'000));
    EXPECT_EQ(request.headers.find("Authorization"), "Bearer sk-x");
}

TEST_F(RefreshModelsTest, AnAccountRemovedDuringTheFetchGivesZeroAndChangesNothing) {
    auto script = test::UpstreamScript::reply(200, R"({"data":[{"id":"a"}]})");
    script.head_delay = std::chrono::milliseconds(300);
    upstream_.on("/v1/models", script);
    auto pending =
        std::async(std::launch::async, [this] { return call("refresh_models", {{"id", "fake"}}); });
    ASSERT_TRUE(test::FakeUpstream::wait_until([this] { return upstream_.request_count() == 1; }));
    ASSERT_TRUE(call("remove_account", {{"id", "fake"}}).has_value());
    std::filesystem::remove(data_dir() / "accounts.json");

    EXPECT_EQ(pending.get().value(), json(0));
    EXPECT_TRUE(ids().empty());
    EXPECT_EQ(file_ids(), ids());
}

}  // namespace
}  // namespace qn::test
