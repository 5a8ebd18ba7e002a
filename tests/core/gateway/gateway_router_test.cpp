// Tests that the router reads the state as it stands: the model list from the current accounts, and a new
// local key taking effect for the next request.
#include "core/gateway/gateway_router.hpp"

#include <gtest/gtest.h>

#include "core/gateway/model_list.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/memory_key_store.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/temporary_folder.hpp"

namespace qn {
namespace {

// The provider is the same for all accounts here; the tests differ just in id, models and whether
// the account is enabled.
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
        auto ledger = ledger_open(folder_.path() / "usage.db");
        ASSERT_TRUE(ledger.has_value());
        // The disabled account sits between the two enabled ones and is the only one to offer x,
        // so x in a list would mean that disabled accounts are counted.
        state_ =
            new_gateway_state({account("a", {"m", "n"}), account("off", {"x"}, false), account("b", {"m"})},
                              "old-key", *ledger, std::make_shared<test::MemoryKeyStore>())
                .value();
    }

    GatewayResponse models(const HeaderMap& headers) {
        // The routes are built anew for each call, so what carries over from one call to the next
        // is the shared state.
        const auto routes = gateway_router(state_);
        return test::run_async(runtime_.executor(), routes.list_models(headers));
    }

    Runtime runtime_{2};
    test::TemporaryFolder folder_;
    // Declared after the folder and so destroyed before it: the state lets go of the ledger before
    // the folder holding usage.db goes.
    std::shared_ptr<GatewayState> state_;
};

TEST_F(GatewayRouterTest, ModelListComesFromTheStatesAccounts) {
    // Accounts offering the same model are gathered under it in their configured order, and the
    // reply joins them as "a,b".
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
    // The same change is checked through a route as well as through the key check itself.
    EXPECT_EQ(models({{"Authorization", "Bearer old-key"}}).status, 401);
    EXPECT_EQ(models({{"Authorization", "Bearer new-key"}}).status, 200);
}

}  // namespace
}  // namespace qn
