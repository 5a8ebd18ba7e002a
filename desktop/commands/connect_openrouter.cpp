#include "desktop/commands/connect_openrouter.hpp"

#include "core/catalog/catalog_json.hpp"
#include "core/records/account_creation.hpp"
#include "core/records/account_id.hpp"
#include "core/quota/quota_probe.hpp"
#include "core/text/trim.hpp"
#include "desktop/commands/account_commands.hpp"
#include "desktop/online/openrouter_connect.hpp"

namespace qn {

namespace {

// Turns a key into a new account of a provider, the way a pasted key becomes one: the key trimmed, the
// provider copied out of the catalog (whose lock is released before the accounts lock is taken), the next
// free id chosen, the key stored and the whole list saved while the accounts lock is held.
// Replace with the shared create_account once adding accounts is built.
std::expected<Account, std::string> create_account_for_connection(AppState& state, std::string_view provider_id,
                                                                  std::string_view key,
                                                                  const std::optional<std::string>& base_url) {
    const std::string trimmed(trim_unicode_space(key));
    if (trimmed.empty()) return std::unexpected(std::string("Key 为空"));
    Provider provider;
    {
        std::scoped_lock lock(state.catalog_lock);
        const Provider* found = find_provider(state.catalog, provider_id);
        if (found == nullptr) return std::unexpected("目录里没有 " + std::string(provider_id));
        provider = *found;
    }
    std::scoped_lock lock(state.accounts_lock);
    const std::string id = new_account_id(provider_id, state.accounts);
    std::optional<std::string> used_base_url;
    if (base_url && !trim_unicode_space(*base_url).empty()) used_base_url = base_url;
    auto account = new_account(id, provider, used_base_url, 0.9);
    if (!account) return account;
    if (auto stored = state.secrets->store_secret(id, trimmed); !stored) return std::unexpected(stored.error());
    state.accounts.push_back(*account);
    if (auto saved = save_accounts(state, state.accounts); !saved) return std::unexpected(saved.error());
    return account;
}

// What follows the creation of the account. Seam: its model list comes with refresh_account_models once
// adding accounts is built; until then the account starts with an empty list. Its quota is probed now.
asio::awaitable<void> complete_new_account(std::shared_ptr<AppState> state, std::string id) {
    (void)co_await fetch_account_quota(state->gateway, std::move(id));
}

}  // namespace

asio::awaitable<CommandResult> connect_openrouter_command(std::shared_ptr<AppState> state) {
    OpenRouterHooks hooks{
        [state](std::string_view provider_id, std::string_view key, const std::optional<std::string>& base_url) {
            return create_account_for_connection(*state, provider_id, key, base_url);
        },
        [state](std::string id) { return complete_new_account(state, std::move(id)); },
    };
    co_return co_await connect_openrouter(std::move(hooks), *state->opener, state->endpoints);
}

}  // namespace qn
