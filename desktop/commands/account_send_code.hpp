#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `account_send_code` command. Asks the web service to mail a sign-in code.
asio::awaitable<CommandResult> account_send_code_command(std::shared_ptr<AppState> state, std::string email, std::string lang);

}  // namespace qn
