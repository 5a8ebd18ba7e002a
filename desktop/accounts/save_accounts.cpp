// The account list's one way to disk and to the gateway, and the re-derivation after a catalog change.
#include "desktop/accounts/save_accounts.hpp"

#include <mutex>

#include "core/catalog/catalog_json.hpp"
#include "core/records/account_creation.hpp"
#include "core/records/accounts_store.hpp"
#include "desktop/io_error_text.hpp"

namespace qn {

// Puts the account list on disk before the gateway sees it, so a failed write leaves the gateway
// on its earlier list even though the caller's list in memory has already changed.
std::expected<void, std::string> save_accounts(AppState& state, const std::vector<Account>& accounts) {
    if (auto written = write_accounts_file(state.accounts_path, accounts); !written) {
        return std::unexpected(io_error_text(written.error().code));
    }
    state.gateway->set_accounts(accounts);
    return {};
}

std::expected<void, std::string> resync_accounts(AppState& state, const Catalog& catalog) {
    // Held through the save, because save_accounts takes no lock itself.
    std::scoped_lock lock(state.accounts_lock);
    bool changed = false;
    for (auto& account : state.accounts) {
        if (const auto* provider = find_provider(catalog, account.provider_id)) {
            // The call stands left of the "||" so that an earlier change cannot short-circuit it.
            changed = resync_account(account, *provider) || changed;
        }
    }
    if (!changed) return {};
    return save_accounts(state, state.accounts);
}

}  // namespace qn
