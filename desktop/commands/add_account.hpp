#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `add_account` command. Adds an account of a catalog provider with the given key (stored before the account is saved).
asio::awaitable<CommandResult> add_account_command(std::shared_ptr<AppState> state, std::string provider_id, std::string key, std::optional<std::string> base_url);

}  // namespace qn
