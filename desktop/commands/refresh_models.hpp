#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `refresh_models` command. Fetches the account's model list; replies how many models it has.
asio::awaitable<CommandResult> refresh_models_command(std::shared_ptr<AppState> state, std::string id);

}  // namespace qn
