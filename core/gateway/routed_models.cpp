// For the page: which enabled accounts would serve each directory entry on the OpenAI-style routes.
#include "core/gateway/routed_models.hpp"

#include <optional>
#include <string_view>
#include <unordered_set>

#include "core/gateway/offer_accounts.hpp"

namespace qn {

namespace {

// Builds the list of models with the accounts behind them, one directory entry at a time.
// routed_models makes a single OfferAccounts and passes it to entry_row for each entry, which
// walks the offers in order.
std::optional<ModelAccounts> entry_row(const ModelEntry& entry, OfferAccounts& serving) {
    ModelAccounts row{entry.name, {}};
    std::unordered_set<std::string_view> seen;
    for (const Offer& offer : entry.offers) {
        serving.for_each(offer, [&](const Account& account) {
            // The first appearance fixes an account's place: offers served by a, b and then b, c
            // give a, b, c.
            if (seen.insert(account.id).second) row.accounts.push_back(account.id);
        });
    }
    if (row.accounts.empty()) return std::nullopt;
    return row;
}

}  // namespace

std::vector<ModelAccounts> routed_models(const GatewayState& state) {
    // Held in a local because `serving` is built on these accounts and used throughout the loop.
    const auto accounts = state.accounts();
    const auto directory = state.directory();
    OfferAccounts serving(*accounts, ApiStyle::openai);
    std::vector<ModelAccounts> rows;
    for (const ModelEntry& entry : *directory) {
        if (auto row = entry_row(entry, serving)) rows.push_back(std::move(*row));
    }
    return rows;
}

}  // namespace qn
