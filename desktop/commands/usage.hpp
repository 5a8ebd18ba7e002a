#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `usage` command. One AccountUsage per account of the gateway's list.
CommandResult usage_command(AppState& state);

}  // namespace qn
