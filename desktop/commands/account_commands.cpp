// The page's account commands: the list, adding and connecting accounts, their order, switches and margins,
// and the model-list and quota fetches of one account.
#include "desktop/commands/account_commands.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/catalog/catalog_json.hpp"
#include "core/ledger/ledger.hpp"
#include "core/quota/quota_check_json.hpp"
#include "core/quota/quota_probe.hpp"
#include "core/records/account_creation.hpp"
#include "core/records/account_json.hpp"
#include "desktop/accounts/create_account.hpp"
#include "desktop/accounts/refresh_account_models.hpp"
#include "desktop/accounts/save_accounts.hpp"
#include "desktop/commands/reply_json.hpp"
#include "desktop/online/openrouter_connect.hpp"

namespace qn {

namespace {

constexpr double min_margin = 0.05;
constexpr double max_margin = 1.0;

ReplyJson accounts_json(const std::vector<Account>& accounts) {
    std::string text;
    write_account_list(text, accounts);
    return reply_from_text(text);
}

CommandResult saved(std::expected<void, std::string> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return ReplyJson();
}

// What follows the creation of the account, as after a pasted key: its model list, then its quota. Neither
// failure undoes the account: a key the provider rejects leaves it with an empty model list and no quota.
asio::awaitable<void> complete_new_account(std::shared_ptr<AppState> state, std::string id) {
    (void)co_await refresh_account_models(state, id);
    (void)co_await fetch_account_quota(state->gateway, std::move(id));
}

}  // namespace

ReplyJson list_accounts(AppState& state) {
    std::vector<Account> copy;
    {
        std::scoped_lock lock(state.accounts_lock);
        copy = state.accounts;
    }
    return accounts_json(copy);
}

CommandResult set_enabled(AppState& state, const std::string& id, bool enabled) {
    std::scoped_lock lock(state.accounts_lock);
    for (auto& account : state.accounts) {
        if (account.id == id) account.enabled = enabled;
    }
    return saved(save_accounts(state, state.accounts));
}

CommandResult set_margin(AppState& state, const std::string& id, double margin) {
    Catalog catalog;
    {
        std::scoped_lock lock(state.catalog_lock);
        catalog = state.catalog;
    }
    // NaN is no margin at all; keep the safest one rather than poisoning every limit.
    const double clamped = std::isnan(margin) ? min_margin : std::clamp(margin, min_margin, max_margin);
    std::scoped_lock lock(state.accounts_lock);
    for (auto& account : state.accounts) {
        if (account.id != id) continue;
        account.margin = clamped;
        if (const auto* provider = find_provider(catalog, account.provider_id))
            resync_account(account, *provider);
    }
    return saved(save_accounts(state, state.accounts));
}

CommandResult move_account(AppState& state, const std::string& id, std::int32_t delta) {
    std::scoped_lock lock(state.accounts_lock);
    auto& accounts = state.accounts;
    const auto found = std::ranges::find(accounts, id, &Account::id);
    if (found == accounts.end()) return ReplyJson();
    const auto from = static_cast<std::int64_t>(found - accounts.begin());
    const auto last = static_cast<std::int64_t>(accounts.size()) - 1;
    const auto to = std::clamp(from + static_cast<std::int64_t>(delta), std::int64_t{0}, last);
    std::swap(accounts[static_cast<std::size_t>(from)], accounts[static_cast<std::size_t>(to)]);
    return saved(save_accounts(state, accounts));
}

CommandResult remove_account(AppState& state, const std::string& id) {
    std::scoped_lock lock(state.accounts_lock);
    auto& accounts = state.accounts;
    const auto removed = std::erase_if(accounts, [&](const Account& account) { return account.id == id; });
    // Only an account's own entry is deleted: an id no account has (such as the session token's user)
    // never reaches the credential store.
    if (removed > 0) state.secrets->delete_secret(id);
    auto result = saved(save_accounts(state, accounts));
    // Forgotten only once the gateway no longer lists the account: a quota probe ending before that could
    // still write a block, which a later account taking the id would inherit. When the save failed the
    // gateway keeps its old list until the next save; the rows go now all the same.
    (void)ledger_forget_account(state.gateway->ledger(), id);
    return result;
}

asio::awaitable<CommandResult> add_account_command(std::shared_ptr<AppState> state, std::string provider_id,
                                                   std::string key, std::optional<std::string> base_url) {
    auto created = create_account(*state, provider_id, key, base_url);
    if (!created) co_return std::unexpected(std::move(created.error()));
    co_await complete_new_account(state, created->id);
    Account reply = std::move(*created);
    {
        std::scoped_lock lock(state->accounts_lock);
        const auto found = std::ranges::find(state->accounts, reply.id, &Account::id);
        if (found != state->accounts.end()) reply = *found;
    }
    co_return account_reply(reply);
}

asio::awaitable<CommandResult> connect_openrouter_command(std::shared_ptr<AppState> state) {
    OpenRouterHooks hooks{
        [state](std::string_view provider_id, std::string_view key,
                const std::optional<std::string>& base_url) {
            return create_account(*state, provider_id, key, base_url);
        },
        [state](std::string id) { return complete_new_account(state, std::move(id)); },
    };
    co_return co_await connect_openrouter(std::move(hooks), *state->opener, state->endpoints);
}

asio::awaitable<CommandResult> test_account_command(std::shared_ptr<AppState> state, std::string id) {
    const auto count = co_await refresh_account_models(std::move(state), std::move(id));
    if (!count) co_return std::unexpected(count.error());
    co_return ReplyJson("连接正常，可用模型 " + std::to_string(*count) + " 个");
}

asio::awaitable<CommandResult> refresh_models_command(std::shared_ptr<AppState> state, std::string id) {
    const auto count = co_await refresh_account_models(std::move(state), std::move(id));
    if (!count) co_return std::unexpected(count.error());
    co_return ReplyJson(*count);
}

asio::awaitable<CommandResult> check_remote_command(std::shared_ptr<AppState> state, std::string id) {
    // Nothing to probe (unknown account, no quota address, unknown reply shape, no key) replies null; a
    // failed probe is a result with its error and is replied as such.
    const auto check = co_await fetch_account_quota(state->gateway, std::move(id));
    if (!check) co_return ReplyJson();
    std::string text;
    write_quota_check(text, *check);
    co_return reply_from_text(text);
}

}  // namespace qn
