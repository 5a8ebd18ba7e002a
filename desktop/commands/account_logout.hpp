#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `account_logout` command. Forgets the web-service session.
asio::awaitable<CommandResult> account_logout_command(std::shared_ptr<AppState> state);

}  // namespace qn
