#pragma once

#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "desktop/app/app_state.hpp"
#include "desktop/shell/command_handler.hpp"

namespace qn {

// The body of the `test_account` command. Fetches the account's model list with its key (storing it like any
// refresh); replies "连接正常，可用模型 N 个" or why the fetch failed.
asio::awaitable<CommandResult> test_account_command(std::shared_ptr<AppState> state, std::string id);

}  // namespace qn
