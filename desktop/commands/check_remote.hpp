#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `check_remote` command. Probes the account's provider quota; replies the QuotaCheck or null.
asio::awaitable<CommandResult> check_remote_command(std::shared_ptr<AppState> state, std::string id);

}  // namespace qn
