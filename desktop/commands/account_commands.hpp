#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/catalog/catalog.hpp"
#include "core/records/account.hpp"
#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// Most rows recent_requests ever asks the ledger for.
inline constexpr std::uint32_t max_recent_requests = 500;

// Writes accounts.json with the whole list and, only when that succeeded, hands the list to the gateway.
// The caller holds the accounts lock and passes the current list.
std::expected<void, std::string> save_accounts(AppState& state, const std::vector<Account>& accounts);

// Re-derives every account whose provider is in `catalog`; saves when at least one changed.
std::expected<void, std::string> resync_accounts(AppState& state, const Catalog& catalog);

// The page's account commands. Each mutating one saves the whole list before it answers, also when no
// account has the id (except move_account, which then writes nothing).
ReplyJson list_accounts(AppState& state);
CommandResult set_enabled(AppState& state, const std::string& id, bool enabled);
CommandResult set_margin(AppState& state, const std::string& id, double margin);
CommandResult move_account(AppState& state, const std::string& id, std::int32_t delta);
CommandResult remove_account(AppState& state, const std::string& id);

// Usage read from the ledger.
CommandResult hourly_usage(AppState& state);
CommandResult recent_requests(AppState& state, std::uint32_t limit);

// The accounts' model lists as the gateway's /v1/models serves them.
ReplyJson list_models_command(AppState& state);

}  // namespace qn
