#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `submit_entry` command. Submits a catalog entry to the web service.
asio::awaitable<CommandResult> submit_entry_command(std::shared_ptr<AppState> state, nlohmann::json entry);

}  // namespace qn
