#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `account_status` command. The web-service session: available, github, user.
asio::awaitable<CommandResult> account_status_command(std::shared_ptr<AppState> state);

}  // namespace qn
