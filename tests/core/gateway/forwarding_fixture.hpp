// The forwarding tests' fixture: a gateway state over a temporary ledger, memory keys and the fake upstream.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/gateway/gateway_state.hpp"
#include "core/gateway/model_resolution.hpp"
#include "core/http/http_client.hpp"
#include "core/ledger/ledger.hpp"
#include "core/runtime/runtime.hpp"
#include "tests/support/fake_upstream.hpp"
#include "tests/support/memory_key_store.hpp"
#include "tests/support/run_async.hpp"
#include "tests/support/temporary_folder.hpp"

namespace qn::test {

// A gateway state over a ledger in a temporary folder, a key store and the fake upstream, on a runtime.
class ForwardingFixture : public ::testing::Test {
protected:
    ForwardingFixture() {
        auto opened = ledger_open(folder.path() / "usage.db");
        EXPECT_TRUE(opened.has_value());
        ledger = *opened;
        HttpClientOptions options;
        options.proxies = ProxySettings{};
        options.executor = runtime.executor();  // curl on the gateway's runtime, as the program runs it
        auto client = HttpClient::create(options);
        EXPECT_TRUE(client.has_value());
        state = std::make_shared<GatewayState>(AccountList{}, "local-key", ledger, keys, std::move(*client));
    }

    // An account at the fake upstream (OpenAI base "/v1", Anthropic base "/anthropic") with a key.
    Account account(std::string id, std::string provider = "prov") {
        Account a;
        a.id = id;
        a.provider_id = std::move(provider);
        a.label = "Label " + id;
        a.base_url = upstream.url("/" + id + "/v1");
        a.anthropic_base_url = upstream.url("/" + id + "/anthropic/");
        a.models = {"m"};
        keys->put(id, "key-" + id);
        return a;
    }
    Candidate candidate(std::string id, std::string provider = "prov") {
        return candidate(account(id, provider));
    }
    // A candidate for an account a test has changed.
    static Candidate candidate(Account a) {
        std::string model = "up-" + a.id;
        return {std::make_shared<const Account>(std::move(a)), std::move(model)};
    }

    template <class T>
    T run(asio::awaitable<T> task) {
        return run_async(runtime.executor(), std::move(task));
    }

    std::vector<RequestRow> rows() {
        auto recent = ledger_recent(*ledger, 100);
        EXPECT_TRUE(recent.has_value());
        return recent.value_or(std::vector<RequestRow>{});
    }
    std::optional<Block> block_of(const std::string& id) {
        auto block = ledger_block_of(*ledger, id, UtcTime::now());
        EXPECT_TRUE(block.has_value());
        return block.value_or(std::nullopt);
    }
    // Seconds from now until the account's block ends (rounded), or -1 without a block.
    long long block_seconds(const std::string& id) {
        const auto block = block_of(id);
        if (!block) return -1;
        return (block->until.unix_millis() - UtcTime::now().unix_millis() + 500) / 1000;
    }

    Runtime runtime{4};
    qn::test::TemporaryFolder folder;
    FakeUpstream upstream;
    std::shared_ptr<Ledger> ledger;
    std::shared_ptr<MemoryKeyStore> keys = std::make_shared<MemoryKeyStore>();
    std::shared_ptr<GatewayState> state;
};

}  // namespace qn::test
