// Accounts are grouped by provider once; a long model list becomes a hash set the first time it is asked.
#include "core/gateway/offer_accounts.hpp"

#include <algorithm>

namespace qn {

namespace {

// Below this many names a plain scan beats building a set.
constexpr std::size_t model_set_threshold = 16;

}  // namespace

OfferAccounts::OfferAccounts(std::span<const Account> accounts, ApiStyle style)
    : accounts_(accounts), model_sets_(accounts.size()) {
    for (std::size_t index = 0; index < accounts.size(); ++index) {
        const Account& account = accounts[index];
        if (!account.enabled || (style == ApiStyle::anthropic && !account.anthropic_base_url)) continue;
        by_provider_[account.provider_id].push_back(index);
    }
}

bool OfferAccounts::serves(std::size_t index, std::string_view model) {
    const Account& account = accounts_[index];
    if (!accepts_model(account, model)) return false;
    if (account.models.empty()) return true;
    if (account.models.size() < model_set_threshold)
        return std::ranges::find(account.models, model) != account.models.end();
    auto& names = model_sets_[index];
    if (!names)
        names = std::make_unique<const std::unordered_set<std::string_view>>(account.models.begin(),
                                                                             account.models.end());
    return names->contains(model);
}

}  // namespace qn
