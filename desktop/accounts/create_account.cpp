// The catalog lock is let go before the accounts lock is taken; the key is stored, outside the accounts
// lock, before the list is saved.
#include "desktop/accounts/create_account.hpp"

#include <mutex>

#include "core/catalog/catalog_json.hpp"
#include "core/http/header_map.hpp"
#include "core/records/account_creation.hpp"
#include "core/records/account_id.hpp"
#include "core/text/trim.hpp"
#include "desktop/accounts/save_accounts.hpp"

namespace qn {

std::expected<Account, std::string> create_account(AppState& state, std::string_view provider_id,
                                                   std::string_view key,
                                                   const std::optional<std::string>& base_url) {
    const std::string trimmed_key(trim_unicode_space(key));
    if (trimmed_key.empty()) return std::unexpected(std::string("Key 为空"));
    // A key goes to the provider in a header, which holds visible ASCII only: a key with any other character
    // (a zero-width space or a byte-order mark pasted with it, say) could never be sent.
    if (!is_visible_ascii_value(trimmed_key))
        return std::unexpected(std::string("Key 只能包含英文字母、数字、符号和空格"));

    // The catalog lock is released before the accounts lock is taken: the two are never held together.
    Provider provider;
    {
        std::scoped_lock lock(state.catalog_lock);
        const Provider* found = find_provider(state.catalog, provider_id);
        if (found == nullptr) return std::unexpected("目录里没有 " + std::string(provider_id));
        provider = *found;
    }

    // Creations take turns from the choice of the id to the end of the save, so that two of them get
    // different ids. The accounts lock itself is let go while the key is stored: the Secret Service keeps
    // that call waiting for as long as an unlock prompt stays open, and the window's own account commands
    // take the accounts lock.
    std::scoped_lock creation(state.account_creation_lock);
    std::string id;
    {
        std::scoped_lock lock(state.accounts_lock);
        id = new_account_id(provider_id, state.accounts);
    }
    std::optional<std::string> used_base_url;
    if (base_url && !trim_unicode_space(*base_url).empty()) used_base_url = base_url;
    auto account = new_account(id, provider, used_base_url, new_account_margin);
    if (!account) return std::unexpected(std::move(account.error()));

    if (auto stored = state.secrets->store_secret(id, trimmed_key); !stored) {
        return std::unexpected(std::move(stored.error()));
    }
    std::scoped_lock lock(state.accounts_lock);
    state.accounts.push_back(*account);
    if (auto saved = save_accounts(state, state.accounts); !saved)
        return std::unexpected(std::move(saved.error()));
    return account;
}

}  // namespace qn
