// The gateway's key reads against a real gnome-keyring-daemon (run through
// tests/desktop/keyring/with_keyring): keys are read from memory, and an edit made with another tool or a
// locked keyring is seen by the next request all the same.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/gateway/gateway_router.hpp"
#include "core/ledger/ledger.hpp"
#include "core/runtime/runtime.hpp"
#include "desktop/credentials/remembering_store.hpp"
#include "desktop/credentials/secret_service_store.hpp"
#include "desktop/credentials/secret_service_watch.hpp"
#include "desktop/credentials/secrets.hpp"
#include "desktop/credentials/secrets_key_store.hpp"
#include "tests/desktop/keyring/keyring_tools.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/served_gateway.hpp"
#include "tests/support/temporary_folder.hpp"
#include "tests/support/test_http_client.hpp"

namespace qn {
namespace {

using test::FakeUpstream;
using test::run_command;
using test::UpstreamScript;

constexpr std::string_view answer =
    R"({"choices":[{"message":{"role":"assistant","content":"hi"}}],"usage":{"prompt_tokens":1,"completion_tokens":1}})";

class GatewayKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Outside the wrapper these tests would write into the keyring of whoever runs them.
        if (std::getenv("QN_KEYRING_TEST") == nullptr)
            GTEST_SKIP() << "run through tests/desktop/keyring/with_keyring";
        upstream.on("/acc/v1/chat/completions", UpstreamScript::reply(200, std::string(answer)));
        auto ledger = ledger_open(folder.path() / "usage.db");
        ASSERT_TRUE(ledger.has_value()) << ledger.error();
        Account account;
        account.id = "gw-acc";
        account.provider_id = "prov";
        account.label = "Account";
        account.base_url = upstream.url("/acc/v1");
        account.models = {"m"};
        state = new_gateway_state({account}, "local-key", *ledger, std::make_shared<SecretsKeyStore>(secrets),
                                  runtime.executor())
                    .value();
        server.emplace(runtime, gateway_router(state, [](auto&&...) {}));
        ASSERT_NE(server->port(), 0) << server->listen_error();
    }
    void TearDown() override {
        if (std::getenv("QN_KEYRING_TEST") == nullptr) return;
        EXPECT_TRUE(test::unlock_login_keyring());
        secrets->delete_secret("gw-acc");
    }

    // Sends one chat completion; the reply's status and body.
    test::TestResponse chat() {
        test::TestHttpClient client(server->port());
        return client.request("POST", "/v1/chat/completions",
                              {{"Authorization", "Bearer local-key"}, {"Content-Type", "application/json"}},
                              R"({"model":"m","messages":[{"role":"user","content":"hi"}]})");
    }
    std::string last_key_upstream() {
        const auto seen = upstream.requests();
        if (seen.empty()) return {};
        return std::string(seen.back().headers.find("Authorization").value_or(""));
    }
    // Changes are announced asynchronously: wait until the store has heard one and dropped what it kept.
    bool change_heard() {
        return FakeUpstream::wait_until([&] { return credentials->kept_count() == 0; });
    }

    std::shared_ptr<RememberingStore> credentials = std::make_shared<RememberingStore>(
        std::make_shared<SecretServiceStore>(), start_secret_service_watch);
    std::shared_ptr<const Secrets> secrets = std::make_shared<const Secrets>(credentials);
    test::TemporaryFolder folder;
    FakeUpstream upstream;
    Runtime runtime{2};
    std::shared_ptr<GatewayState> state;
    std::optional<test::ServedGateway> server;
};

TEST_F(GatewayKeysTest, RequestsSendTheKeyTheKeyringHoldsNow) {
    ASSERT_TRUE(secrets->store_secret("gw-acc", "sk-first").has_value());
    // Once the keyring's own announcement of that write has come in, the key stays in memory.
    EXPECT_TRUE(FakeUpstream::wait_until([&] {
        EXPECT_EQ(chat().status, 200u);
        EXPECT_EQ(last_key_upstream(), "Bearer sk-first");
        return credentials->kept_count() == 1;
    }));

    // Replaced with another tool: the next request sends the new key.
    ASSERT_EQ(
        run_command("secret-tool store --label=edited service quenlor-zodidi username gw-acc", "sk-second")
            .status,
        0);
    ASSERT_TRUE(change_heard());
    ASSERT_EQ(chat().status, 200u);
    EXPECT_EQ(last_key_upstream(), "Bearer sk-second");

    // Deleted with another tool: no key.
    ASSERT_EQ(run_command("secret-tool clear service quenlor-zodidi username gw-acc").status, 0);
    ASSERT_TRUE(change_heard());
    auto refused = chat();
    EXPECT_EQ(refused.status, 429u);
    EXPECT_NE(refused.body.find("gw-acc 在钥匙串里没有 Key"), std::string::npos) << refused.body;

    ASSERT_EQ(
        run_command("secret-tool store --label=again service quenlor-zodidi username gw-acc", "sk-third")
            .status,
        0);
    ASSERT_EQ(chat().status, 200u);
    EXPECT_EQ(last_key_upstream(), "Bearer sk-third");

    // A locked keyring: no key is read (and nobody is asked to unlock it), as if there were none.
    const std::size_t sent = upstream.request_count();
    ASSERT_TRUE(test::lock_login_keyring());
    ASSERT_TRUE(change_heard());
    refused = chat();
    EXPECT_EQ(refused.status, 429u);
    EXPECT_NE(refused.body.find("gw-acc 在钥匙串里没有 Key"), std::string::npos) << refused.body;
    EXPECT_EQ(upstream.request_count(), sent);

    // Unlocked again: the key is back.
    ASSERT_TRUE(test::unlock_login_keyring());
    ASSERT_EQ(chat().status, 200u);
    EXPECT_EQ(last_key_upstream(), "Bearer sk-third");
}

}  // namespace
}  // namespace qn
