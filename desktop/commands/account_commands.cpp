#include "desktop/commands/account_commands.hpp"

#include <algorithm>
#include <cmath>

#include "core/catalog/catalog_json.hpp"
#include "core/fs/atomic_file.hpp"
#include "core/gateway/model_list.hpp"
#include "core/ledger/ledger.hpp"
#include "core/ledger/request_row.hpp"
#include "core/records/account_creation.hpp"
#include "core/records/account_json.hpp"
#include "core/records/accounts_store.hpp"
#include "core/time/utc_time.hpp"
#include "desktop/commands/error_text.hpp"
#include "desktop/commands/reply_json.hpp"

namespace qn {

namespace {

constexpr double min_margin = 0.05;
constexpr double max_margin = 1.0;
constexpr std::uint32_t hourly_usage_hours = 24;

ReplyJson accounts_json(const std::vector<Account>& accounts) {
    std::string text;
    write_account_list(text, accounts);
    return reply_from_text(text);
}

CommandResult saved(std::expected<void, std::string> result) {
    if (!result) return std::unexpected(std::move(result.error()));
    return ReplyJson();
}

}  // namespace

std::expected<void, std::string> save_accounts(AppState& state, const std::vector<Account>& accounts) {
    // Written the way write_accounts_file writes it, keeping the system error so that the text says which.
    if (auto written = replace_file(state.accounts_path, accounts_temp_path(state.accounts_path),
                                    accounts_file_text(accounts));
        !written) {
        return std::unexpected(io_error_text(written.error()));
    }
    state.gateway->set_accounts(accounts);
    return {};
}

std::expected<void, std::string> resync_accounts(AppState& state, const Catalog& catalog) {
    std::scoped_lock lock(state.accounts_lock);
    bool changed = false;
    for (auto& account : state.accounts) {
        if (const auto* provider = find_provider(catalog, account.provider_id)) {
            changed = resync_account(account, *provider) || changed;
        }
    }
    if (!changed) return {};
    return save_accounts(state, state.accounts);
}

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
        if (const auto* provider = find_provider(catalog, account.provider_id)) resync_account(account, *provider);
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

CommandResult hourly_usage(AppState& state) {
    auto hours = ledger_hourly(state.gateway->ledger(), UtcTime::now(), hourly_usage_hours);
    if (!hours) return std::unexpected(core_error_text(hours.error()));
    return ReplyJson(*hours);
}

CommandResult recent_requests(AppState& state, std::uint32_t limit) {
    auto rows = ledger_recent(state.gateway->ledger(), std::min(limit, max_recent_requests));
    if (!rows) return std::unexpected(core_error_text(rows.error()));
    return reply_from_text(request_rows_json(*rows));
}

ReplyJson list_models_command(AppState& state) {
    return reply_from_text(model_accounts_json(list_models(*state.gateway)));
}

}  // namespace qn
