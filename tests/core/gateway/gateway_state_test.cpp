// Tests of the gateway state: replacing accounts and the quota results it keeps or drops (also in a race),
// snapshots that outlive a replacement, one probe per account at a time, and the client's User-Agent.
#include "core/gateway/gateway_state.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "core/runtime/runtime.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/memory_key_store.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/temporary_folder.hpp"

namespace {

qn::Account account(std::string id) {
    qn::Account a;
    a.id = std::move(id);
    a.provider_id = std::string(1, 'p');  // not = "p": GCC 12 at -O3 reports a false -Wrestrict on it
    return a;
}

qn::QuotaCheck check() {
    qn::QuotaCheck c;
    c.error = "x";
    return c;
}

class GatewayStateTest : public ::testing::Test {
protected:
    // Every test starts with accounts a and b and a ledger in its own temporary folder. The
    // assertion comes before *ledger is read, because reading a failed open would be undefined.
    void SetUp() override {
        auto ledger = qn::ledger_open(folder_.path() / "usage.db");
        ASSERT_TRUE(ledger.has_value());
        state_ = qn::new_gateway_state({account("a"), account("b")}, "qn-key", *ledger,
                                       std::make_shared<qn::test::MemoryKeyStore>())
                     .value();
    }
    // Members are destroyed in reverse order of declaration, so the folder with usage.db goes
    // last, after the state that was given the ledger inside it.
    qn::test::TemporaryFolder folder_;
    qn::Runtime runtime_{1};  // outlives the state, whose HTTP client hands its answers to the runtime
    std::shared_ptr<qn::GatewayState> state_;
};

TEST_F(GatewayStateTest, SetAccountsPrunesOnlyTheQuotaResultsOfRemovedAccounts) {
    state_->store_quota_check("a", check());
    state_->store_quota_check("b", check());
    // The same id stays on the list with enabled off. Disabling is not removal, so the result of a
    // must survive, while b, which is absent from the new list, loses its own.
    auto disabled = account("a");
    disabled.enabled = false;
    state_->set_accounts({disabled});
    EXPECT_TRUE(state_->quota_check("a").has_value());
    EXPECT_FALSE(state_->quota_check("b").has_value());
    state_->set_accounts({});
    EXPECT_FALSE(state_->quota_check("a").has_value());
    EXPECT_TRUE(state_->accounts()->empty());
}

// Here the removal comes first and the result arrives late, as from a probe still running when its
// account went. Storing must check the current accounts and drop it.
TEST_F(GatewayStateTest, ResultOfARemovedAccountIsNotKept) {
    state_->set_accounts({account("a")});
    state_->store_quota_check("b", check());
    EXPECT_FALSE(state_->quota_check("b").has_value());
}

TEST_F(GatewayStateTest, SnapshotsStayValidAcrossReplacement) {
    // Taken before the replacement and read after it: the old list must still hold two accounts,
    // while a new call sees only c.
    const auto before = state_->accounts();
    state_->set_accounts({account("c")});
    EXPECT_EQ(before->size(), 2u);
    EXPECT_EQ(state_->accounts()->front().id, "c");
    // Replacing the accounts does not fill the directory, which stays empty until
    // set_model_directory is called.
    EXPECT_TRUE(state_->directory()->empty());
    state_->set_model_directory({qn::ModelEntry{.id = "m", .name = "m", .offers = {}}});
    EXPECT_EQ(state_->directory()->size(), 1u);
    state_->set_local_key("qn-new");
    EXPECT_EQ(state_->local_key(), "qn-new");
}

TEST_F(GatewayStateTest, ItsClientNamesTheProductToProviders) {
    qn::test::FakeUpstream provider;
    provider.on("/v1/models", qn::test::UpstreamScript::reply(200, "{}"));
    qn::HttpRequest request;
    request.url = provider.url("/v1/models");
    ASSERT_TRUE(qn::test::run_async(runtime_.executor(), state_->http().send(std::move(request))));
    EXPECT_EQ(provider.requests().at(0).headers.find("User-Agent"), "RariruzAdidav/0.1.3");
}

TEST_F(GatewayStateTest, ProbeSlotAdmitsOneProbePerAccountAndReleasesOnScopeExit) {
    {
        // While first lives, a second probe of a is refused but b is still admitted, so slots are
        // held per account and not for the whole state.
        auto first = qn::ProbeSlot::acquire(state_, "a");
        ASSERT_TRUE(first.has_value());
        EXPECT_FALSE(qn::ProbeSlot::acquire(state_, "a").has_value());
        EXPECT_TRUE(qn::ProbeSlot::acquire(state_, "b").has_value());
    }
    // The block above destroyed first, which gave the slot of a back.
    EXPECT_TRUE(qn::ProbeSlot::acquire(state_, "a").has_value());
}

// Either order must end without a result for b: if the store runs first, the replacement prunes
// it; if the replacement runs first, the store is refused. Checking the account and storing in two
// separate steps could let the removal slip in between, so many rounds are run to hit different
// interleavings.
TEST_F(GatewayStateTest, ConcurrentRemovalNeverLeavesAResultBehind) {
    for (int round = 0; round < 200; ++round) {
        // Puts b back, since the round before removed it; otherwise the store would be refused
        // without a race.
        state_->set_accounts({account("a"), account("b")});
        std::thread probe([&] { state_->store_quota_check("b", check()); });
        std::thread user([&] { state_->set_accounts({account("a")}); });
        probe.join();
        user.join();
        ASSERT_FALSE(state_->quota_check("b").has_value()) << round;
    }
}

}  // namespace
