#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `get_catalog` command. The provider catalog, downloaded anew when `refresh`.
asio::awaitable<CommandResult> get_catalog_command(std::shared_ptr<AppState> state, bool refresh);

}  // namespace qn
