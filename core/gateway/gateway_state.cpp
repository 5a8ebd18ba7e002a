// Each value is a snapshot behind its own reader-writer lock; the quota cache follows the account list.
#include "core/gateway/gateway_state.hpp"

#include <algorithm>

#include "core/product.hpp"

namespace qn {

GatewayState::GatewayState(AccountList accounts, std::string local_key, std::shared_ptr<Ledger> ledger,
                           std::shared_ptr<const KeyStore> keys, HttpClient http)
    : ledger_(std::move(ledger)),
      keys_(std::move(keys)),
      http_(std::move(http)),
      accounts_(std::make_shared<const AccountList>(std::move(accounts))),
      directory_(std::make_shared<const DirectoryIndex>(std::make_shared<const ModelDirectory>())),
      local_key_(std::move(local_key)) {}

std::shared_ptr<const AccountList> GatewayState::accounts() const {
    std::shared_lock lock(accounts_lock_);
    return accounts_;
}

std::shared_ptr<const Account> GatewayState::account(std::string_view id) const {
    auto list = accounts();
    const auto found = std::ranges::find(*list, id, &Account::id);
    if (found == list->end()) return nullptr;
    return std::shared_ptr<const Account>(std::move(list), &*found);
}

bool GatewayState::lists(const Account& account) const {
    const auto current = this->account(account.id);
    return current && current->added_at == account.added_at;
}

std::shared_ptr<const ModelDirectory> GatewayState::directory() const {
    std::shared_lock lock(directory_lock_);
    return directory_->entries();
}

std::shared_ptr<const DirectoryIndex> GatewayState::directory_index() const {
    std::shared_lock lock(directory_lock_);
    return directory_;
}

std::string GatewayState::local_key() const {
    std::shared_lock lock(key_lock_);
    return local_key_;
}

std::optional<QuotaCheck> GatewayState::quota_check(std::string_view account_id) const {
    std::shared_lock lock(quota_lock_);
    const auto found = quota_cache_.find(std::string(account_id));
    if (found == quota_cache_.end()) return std::nullopt;
    return found->second;
}

void GatewayState::set_accounts(AccountList accounts) {
    auto snapshot = std::make_shared<const AccountList>(std::move(accounts));
    auto kept = snapshot;
    {
        std::unique_lock lock(accounts_lock_);
        accounts_ = std::move(snapshot);
    }
    // The list is replaced before the cache is pruned, so a probe result stored meanwhile for a removed
    // account is caught either here or by store_quota_check's own look at the new list.
    std::unique_lock lock(quota_lock_);
    std::erase_if(quota_cache_, [&](const auto& entry) {
        return std::ranges::find(*kept, entry.first, &Account::id) == kept->end();
    });
}

void GatewayState::set_model_directory(ModelDirectory directory) {
    auto snapshot =
        std::make_shared<const DirectoryIndex>(std::make_shared<const ModelDirectory>(std::move(directory)));
    std::unique_lock lock(directory_lock_);
    directory_ = std::move(snapshot);
}

void GatewayState::set_local_key(std::string key) {
    std::unique_lock lock(key_lock_);
    local_key_ = std::move(key);
}

void GatewayState::store_quota_check(const std::string& account_id, QuotaCheck check) {
    {
        std::unique_lock lock(quota_lock_);
        quota_cache_.insert_or_assign(account_id, std::move(check));
    }
    // A result for an account that is gone by now is taken out again: either set_accounts prunes it
    // after this insert, or its new list is already visible here.
    if (account(account_id)) return;
    std::unique_lock lock(quota_lock_);
    quota_cache_.erase(account_id);
}

bool GatewayState::try_begin_probe(const std::string& account_id) {
    std::lock_guard lock(probing_lock_);
    return probing_.insert(account_id).second;
}

void GatewayState::end_probe(const std::string& account_id) {
    std::lock_guard lock(probing_lock_);
    probing_.erase(account_id);
}

std::expected<std::shared_ptr<GatewayState>, std::string> new_gateway_state(
    AccountList accounts, std::string local_key, std::shared_ptr<Ledger> ledger,
    std::shared_ptr<const KeyStore> keys, std::optional<asio::any_io_executor> http_executor) {
    // Providers see the product and its version in the requests the gateway forwards or makes itself.
    HttpClientOptions options;
    options.user_agent = user_agent();
    options.executor = std::move(http_executor);
    auto client = HttpClient::create(std::move(options));
    if (!client) return std::unexpected("http client: " + client.error().text);
    return std::make_shared<GatewayState>(std::move(accounts), std::move(local_key), std::move(ledger),
                                          std::move(keys), std::move(*client));
}

std::optional<ProbeSlot> ProbeSlot::acquire(std::shared_ptr<GatewayState> state, std::string account_id) {
    if (!state->try_begin_probe(account_id)) return std::nullopt;
    return ProbeSlot(std::move(state), std::move(account_id));
}

ProbeSlot::~ProbeSlot() {
    if (state_) state_->end_probe(account_id_);
}

}  // namespace qn
