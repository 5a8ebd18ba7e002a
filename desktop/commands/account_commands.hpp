// The work behind the account commands: listing, adding and changing accounts, fetching models and quota.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The page's account commands. Each mutating one saves the whole list before it answers, also when no
// account has the id (except move_account, which then writes nothing).
ReplyJson list_accounts(AppState& state);
CommandResult set_enabled(AppState& state, const std::string& id, bool enabled);
CommandResult set_margin(AppState& state, const std::string& id, double margin);
CommandResult move_account(AppState& state, const std::string& id, std::int32_t delta);
CommandResult remove_account(AppState& state, const std::string& id);

// The body of the `add_account` command. Adds an account of a catalog provider with the given key (stored
// before the account is saved).
asio::awaitable<CommandResult> add_account_command(std::shared_ptr<AppState> state, std::string provider_id,
                                                   std::string key, std::optional<std::string> base_url);

// The body of the `connect_openrouter` command. Connects an OpenRouter account through the browser sign-in.
asio::awaitable<CommandResult> connect_openrouter_command(std::shared_ptr<AppState> state);

// The body of the `test_account` command. Fetches the account's model list with its key (storing it like any
// refresh); replies "连接正常，可用模型 N 个" or why the fetch failed.
asio::awaitable<CommandResult> test_account_command(std::shared_ptr<AppState> state, std::string id);

// The body of the `refresh_models` command. Fetches the account's model list; replies how many models it has.
asio::awaitable<CommandResult> refresh_models_command(std::shared_ptr<AppState> state, std::string id);

// The body of the `check_remote` command. Probes the account's provider quota; replies the QuotaCheck or
// null.
asio::awaitable<CommandResult> check_remote_command(std::shared_ptr<AppState> state, std::string id);

}  // namespace qn
