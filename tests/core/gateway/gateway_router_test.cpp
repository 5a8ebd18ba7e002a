#include "core/gateway/gateway_router.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/gateway/model_list.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/run_async.hpp"

namespace qn {
namespace {

class NoKeys final : public KeyStore {
public:
    std::optional<std::string> read_secret(std::string_view) const override { return std::nullopt; }
};

Account account(std::string id, std::vector<std::string> models, bool enabled = true) {
    Account a;
    a.id = std::move(id);
    a.provider_id = "p";
    a.models = std::move(models);
    a.enabled = enabled;
    return a;
}

class GatewayRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("qn-router-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        auto ledger = ledger_open((dir_ / "usage.db").string());
        ASSERT_TRUE(ledger.has_value());
        state_ = new_gateway_state({account("a", {"m", "n"}), account("off", {"x"}, false), account("b", {"m"})},
                                   "old-key", *ledger, std::make_shared<NoKeys>())
                     .value();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    GatewayResponse models(const HeaderMap& headers) {
        const auto routes = gateway_router(state_);
        return test::run_async(runtime_.executor(), routes.list_models(headers));
    }

    Runtime runtime_{2};
    std::filesystem::path dir_;
    std::shared_ptr<GatewayState> state_;
};

TEST_F(GatewayRouterTest, ModelListComesFromTheStatesAccounts) {
    EXPECT_EQ(list_models(*state_), (std::vector<ModelAccounts>{{"m", {"a", "b"}}, {"n", {"a"}}}));
    const auto reply = models({{"x-api-key", "old-key"}});
    EXPECT_EQ(reply.status, 200);
    EXPECT_NE(reply.body.find(R"("owned_by":"a,b")"), std::string::npos) << reply.body;

    state_->set_accounts({});
    EXPECT_TRUE(list_models(*state_).empty());
}

TEST_F(GatewayRouterTest, NewLocalKeyTakesEffectForTheNextRequest) {
    EXPECT_TRUE(check_local_key(*state_, {{"Authorization", "Bearer old-key"}}));
    state_->set_local_key("new-key");
    EXPECT_FALSE(check_local_key(*state_, {{"Authorization", "Bearer old-key"}}));
    EXPECT_EQ(models({{"Authorization", "Bearer old-key"}}).status, 401);
    EXPECT_EQ(models({{"Authorization", "Bearer new-key"}}).status, 200);
}

}  // namespace
}  // namespace qn
