#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `account_verify` command. Signs in with a mailed code.
asio::awaitable<CommandResult> account_verify_command(std::shared_ptr<AppState> state, std::string email, std::string code);

}  // namespace qn
