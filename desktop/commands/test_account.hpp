#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `test_account` command. Sends a small request with the account's key; replies a short verdict text.
asio::awaitable<CommandResult> test_account_command(std::shared_ptr<AppState> state, std::string id);

}  // namespace qn
