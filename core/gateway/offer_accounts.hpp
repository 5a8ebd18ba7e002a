// Matching a directory offer to the enabled accounts that serve it, quickly enough for a whole directory.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/gateway/api_style.hpp"
#include "core/records/account.hpp"
#include "core/records/model_directory.hpp"

namespace qn {

// Which accounts serve a directory offer, over one snapshot of the accounts (which must outlive this).
// An account serves an offer when it is enabled, belongs to the offer's provider, its model suffix (if any)
// ends the offer's model, its own model list is empty or names the offer's model exactly, and, for the
// Anthropic-style routes, it has an Anthropic address. Accounts are grouped by provider once, and a long
// model list is turned into a hash set the first time it is asked, so a whole directory is matched in
// time proportional to its offers and their serving accounts.
class OfferAccounts {
public:
    OfferAccounts(std::span<const Account> accounts, ApiStyle style);

    // Calls `visit(account)` for every account serving the offer, in account order.
    template <class Visit>
    void for_each(const Offer& offer, Visit&& visit) {
        const auto group = by_provider_.find(offer.provider);
        if (group == by_provider_.end()) return;
        for (const std::size_t index : group->second) {
            if (serves(index, offer.model)) visit(accounts_[index]);
        }
    }

private:
    [[nodiscard]] bool serves(std::size_t index, std::string_view model);

    std::span<const Account> accounts_;
    std::unordered_map<std::string_view, std::vector<std::size_t>> by_provider_;
    std::vector<std::unique_ptr<const std::unordered_set<std::string_view>>> model_sets_;
};

}  // namespace qn
