#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `connect_openrouter` command. Connects an OpenRouter account through the browser sign-in.
asio::awaitable<CommandResult> connect_openrouter_command(std::shared_ptr<AppState> state);

}  // namespace qn
