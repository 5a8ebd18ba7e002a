// Saving the account list (to accounts.json, then the gateway), and re-deriving accounts from a new catalog.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "core/catalog/catalog.hpp"
#include "core/records/account.hpp"
#include "desktop/app/app_state.hpp"

namespace qn {

// Writes accounts.json with the whole list and, only when that succeeded, hands the list to the gateway.
// The caller holds the accounts lock and passes the current list. A failed write gives the system's wording
// with its number (" (os error N)").
std::expected<void, std::string> save_accounts(AppState& state, const std::vector<Account>& accounts);

// Re-derives every account whose provider is in `catalog`; saves when at least one changed.
std::expected<void, std::string> resync_accounts(AppState& state, const Catalog& catalog);

}  // namespace qn
