#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `routed_models` command. The model-directory entries with the enabled accounts that can serve them.
CommandResult routed_models_command(AppState& state);

}  // namespace qn
