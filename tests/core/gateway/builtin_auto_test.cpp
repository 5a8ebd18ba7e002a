// "auto" over the built-in catalog and model directory, with one key at every provider that can take one:
// the documents must give every provider with free offers an address that reaches them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/catalog/catalog_json.hpp"
#include "core/gateway/model_resolution.hpp"
#include "core/records/account_creation.hpp"
#include "core/records/model_directory.hpp"
#include "support/core/builtin_document.hpp"
#include "tests/core/gateway/state_with_ledger.hpp"

namespace qn {
namespace {

using ProviderSet = std::set<std::string>;

class BuiltinAuto : public test::StateWithLedger {
protected:
    void SetUp() override {
        StateWithLedger::SetUp();
        auto parsed = parse_catalog(test::builtin_document_text("catalog.json"));
        ASSERT_TRUE(parsed) << parsed.error();
        catalog_ = std::move(*parsed);
        auto directory =
            parse_model_directory(nlohmann::json::parse(test::builtin_document_text("models.json")));
        for (const ModelEntry& entry : directory) {
            for (const Offer& offer : entry.offers) offering_.insert(offer.provider);
        }
        state->set_model_directory(std::move(directory));
    }

    // One account, made as the program makes it, at every provider that can take a key and passes `wanted`.
    void add_keys(const std::function<bool(const Api&)>& wanted) {
        AccountList accounts;
        for (const Provider& provider : catalog_.providers) {
            if (!provider.api || !wanted(*provider.api)) continue;
            auto account = new_account(provider.id, provider, std::nullopt, 0.9);
            ASSERT_TRUE(account) << provider.id << ": " << account.error();
            accounts.push_back(std::move(*account));
        }
        state->set_accounts(std::move(accounts));
    }

    ProviderSet reached_by_auto(ApiStyle style) {
        const auto candidates = resolve_model(*state, "auto", style, {});
        EXPECT_TRUE(candidates) << candidates.error().message;
        ProviderSet reached;
        if (!candidates) return reached;
        for (const Candidate& c : **candidates) {
            EXPECT_TRUE(style == ApiStyle::openai || c.account->anthropic_base_url) << c.account->id;
            reached.insert(c.account->provider_id);
        }
        return reached;
    }

    Catalog catalog_;
    ProviderSet offering_;  // the providers with a free or quota offer in the directory
};

TEST_F(BuiltinAuto, OpenAiStyleReachesEveryProviderWithFreeOffers) {
    add_keys([](const Api&) { return true; });
    EXPECT_EQ(reached_by_auto(ApiStyle::openai), offering_);
}

TEST_F(BuiltinAuto, AnthropicStyleReachesTheAnthropicStyleProvidersWithFreeOffers) {
    add_keys([](const Api& api) { return api.anthropic_base_url.has_value(); });
    ProviderSet expected;
    for (const Provider& p : catalog_.providers) {
        if (p.api && p.api->anthropic_base_url && offering_.contains(p.id)) expected.insert(p.id);
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(reached_by_auto(ApiStyle::anthropic), expected);
}

}  // namespace
}  // namespace qn
